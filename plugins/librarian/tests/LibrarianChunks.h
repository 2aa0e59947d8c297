// Dumps and state chunks built by hand, for the librarian's tests.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "VirusPatch.h"

namespace librarian_test {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

inline const Bytes kSequencerMode = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x73, 0x00, 0x7A, 0x01, 0xF7};

// A complete 524-byte single dump: part byte `part`, name `name` (up to ten characters, NUL
// padded), every other byte from `seed`.
inline Bytes MakeDump(int part, const std::string& name, int seed = 0)
{
    Bytes dump(524);
    const uint8_t header[] = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x10, 0x00};
    std::copy(std::begin(header), std::end(header), dump.begin());
    dump[8] = static_cast<uint8_t>(part);
    for (size_t i = 9; i < 523; ++i)
        dump[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed) * 13) & 0x7F);
    for (size_t i = 0; i < 10; ++i)
        dump[249 + i] = i < name.size() ? static_cast<uint8_t>(name[i]) : 0;
    dump[523] = 0xF7;
    return dump;
}

inline VirusPatch PatchOf(const Bytes& dump)
{
    VirusPatch patch;
    patch.SetData(dump.data(), static_cast<unsigned>(dump.size()));
    return patch;
}

inline void AppendLength(Bytes& chunk, uint32_t n)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<uint8_t>(n >> shift));
}

// A state chunk of the given version: the 16 dumps (missing ones empty), then for version 2
// the two names.
inline Bytes MakeChunk(const std::vector<Bytes>& dumps, const std::string& in, const std::string& out,
                       uint8_t version = 2)
{
    Bytes chunk = {0xB0, 0xD5, 0x53, 0x80, version};
    for (size_t k = 0; k < 16; ++k) {
        const Bytes empty;
        const Bytes& dump = k < dumps.size() ? dumps[k] : empty;
        AppendLength(chunk, static_cast<uint32_t>(dump.size()));
        chunk.insert(chunk.end(), dump.begin(), dump.end());
    }
    if (version == 2) {
        AppendLength(chunk, static_cast<uint32_t>(in.size()));
        chunk.insert(chunk.end(), in.begin(), in.end());
        AppendLength(chunk, static_cast<uint32_t>(out.size()));
        chunk.insert(chunk.end(), out.begin(), out.end());
    }
    return chunk;
}

// Polls `condition` until it holds or `timeout` passed.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

}  // namespace librarian_test
