// Byte helpers for the TorvoVirusTi tests: the messages and state chunks as the synthesizer
// and the host see them, written independently of the plug-in's own code, and hex text for
// readable failures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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
