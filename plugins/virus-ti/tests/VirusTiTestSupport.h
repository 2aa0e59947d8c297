// What the TorvoVirusTi tests share: a host that records the plug-in's automation reports, a
// plug-in that also records every message it hands to Send (whether or not a port is open),
// single dumps to feed it, and byte helpers for readable failures.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "IPlugin.h"
#include "TorvoVirusTi.h"

namespace virusti_test {

using Bytes = std::vector<uint8_t>;

inline std::string Hex(const Bytes& bytes)
{
    std::string text;
    char byte[4];
    for (uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%s%.2X", text.empty() ? "" : " ", b);
        text += byte;
    }
    return text;
}

inline std::vector<std::string> Hex(const std::vector<Bytes>& messages)
{
    std::vector<std::string> texts;
    for (const Bytes& m : messages)
        texts.push_back(Hex(m));
    return texts;
}

// Automation reports arrive from the MIDI input thread too.
class RecordingHost : public HALCYR::IHost {
public:
    struct Call {
        int index;
        float value;
    };

    int SendMidi(const char*, unsigned) override { return 0; }
    void Automate(int index, float value) override
    {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back({index, value});
        changed.notify_all();
    }

    std::vector<Call> Calls() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        calls.clear();
    }
    bool WaitForCalls(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, timeout, [&] { return calls.size() >= count; });
    }

    // Waits until a report of `index` with `value` has arrived.
    bool WaitForReport(int index, float value, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, timeout, [&] {
            for (const Call& c : calls)
                if (c.index == index && c.value == value)
                    return true;
            return false;
        });
    }

private:
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<Call> calls;
};

class RecordingVirusTi : public TorvoVirusTi {
public:
    using TorvoVirusTi::TorvoVirusTi;
    // The input first: no callback may reach Send while this part of the object goes.
    ~RecordingVirusTi() override { midiIn.ClosePort(); }

    void Send(const uint8_t* data, int length) override
    {
        {
            std::lock_guard<std::mutex> hold(sentLock);
            sent.emplace_back(data, data + length);
        }
        TorvoVirusTi::Send(data, length);
    }

    std::vector<Bytes> Sent() const
    {
        std::lock_guard<std::mutex> hold(sentLock);
        return sent;
    }
    void ClearSent()
    {
        std::lock_guard<std::mutex> hold(sentLock);
        sent.clear();
    }

private:
    mutable std::mutex sentLock;
    std::vector<Bytes> sent;
};

inline const Bytes kSequencerMode = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x73, 0x00, 0x7A, 0x01, 0xF7};

inline Bytes SingleRequest(int part) { return {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x30, 0x00, uint8_t(part), 0xF7}; }

inline Bytes ParameterSysEx(uint8_t type, int part, int number, int value)
{
    return {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, type, uint8_t(part), uint8_t(number), uint8_t(value), 0xF7};
}

// A single dump of `length` bytes (524 for a complete one) for `part`: byte i of 9.. is
// (5 * i + seed) & 0x7F, the name bytes 249..258 hold `name` (NUL-padded), the last byte F7.
inline Bytes MakeDump(int part, const std::string& name, int seed = 0, size_t length = 524)
{
    Bytes dump(length, 0x00);
    const uint8_t header[] = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x10, 0x00};
    for (size_t i = 0; i < length && i < sizeof header; ++i)
        dump[i] = header[i];
    if (length > 8)
        dump[8] = uint8_t(part);
    for (size_t i = 9; i < length; ++i)
        dump[i] = uint8_t((5 * i + size_t(seed)) & 0x7F);
    for (size_t k = 0; k < 10 && 249 + k < length; ++k)
        dump[249 + k] = k < name.size() ? uint8_t(name[k]) : 0x00;
    if (length > 9)
        dump[length - 1] = 0xF7;
    return dump;
}

inline VirusPatch PatchOf(const Bytes& dump)
{
    VirusPatch p;
    p.SetData(dump.data(), unsigned(dump.size()));
    return p;
}

// A state chunk as the format defines it, written independently of the plug-in's own code.
inline Bytes Chunk(const std::string& in, const std::string& out, uint32_t part, const Bytes& dump,
                   uint32_t marker = 0xB0D51337)
{
    Bytes chunk(in.begin(), in.end());
    chunk.push_back(0x00);
    chunk.insert(chunk.end(), out.begin(), out.end());
    chunk.push_back(0x00);
    auto put32 = [&](uint32_t v) {
        for (int s = 0; s < 32; s += 8)
            chunk.push_back(uint8_t(v >> s));
    };
    put32(part);
    put32(uint32_t(dump.size()));
    chunk.insert(chunk.end(), dump.begin(), dump.end());
    put32(marker);
    return chunk;
}

}  // namespace virusti_test
