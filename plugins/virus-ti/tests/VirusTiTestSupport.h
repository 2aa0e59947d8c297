// What the TorvoVirusTi class tests share: a host that records the plug-in's automation
// reports, and a plug-in that also records every message it hands to Send (whether or not a
// port is open).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "IPlugin.h"
#include "TorvoVirusTi.h"
#include "VirusTiBytes.h"

namespace virusti_test {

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

inline VirusPatch PatchOf(const Bytes& dump)
{
    VirusPatch p;
    p.SetData(dump.data(), unsigned(dump.size()));
    return p;
}

}  // namespace virusti_test
