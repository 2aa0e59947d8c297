// Feeds arbitrary bytes to TorvoVirus::LoadState, the state a host hands back from a saved
// project (or from another plug-in's project). Checks that
//  - nothing is read or written outside the chunk (ASan, UBSan);
//  - no length in the chunk makes it allocate more than the chunk holds (-malloc_limit_mb:
//    a single allocation of a megabyte or more fails the run, with chunks of at most 4 KiB);
//  - whatever the chunk did, the state saved afterwards is a fixed point wherever it is loaded:
//    back into the same instance, into one still holding the state the input before left, and
//    into one holding all 16 slots and both port names (a host loads states into live
//    instances: undo, presets, A/B comparison).
// No MIDI system: the ALSA sequencer is asked for, and on a machine without one (a container,
// CI) the ports list nothing, so nothing is ever opened or sent.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "TorvoVirus.h"

namespace {

// Every slot holding a complete single dump, and both port names.
std::vector<uint8_t> FullState()
{
    std::vector<uint8_t> chunk = {0xB0, 0xD5, 0x53, 0x80, 0x02};
    auto appendLength = [&](uint32_t n) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.push_back(static_cast<uint8_t>(n >> shift));
    };
    for (int slot = 0; slot < 16; ++slot) {
        appendLength(524);
        const uint8_t header[] = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x10, 0x00, static_cast<uint8_t>(slot)};
        chunk.insert(chunk.end(), std::begin(header), std::end(header));
        for (int i = 9; i < 523; ++i)
            chunk.push_back(static_cast<uint8_t>((i + slot * 5) & 0x7F));
        chunk.push_back(0xF7);
    }
    for (const std::string name : {"Full In", "Full Out"}) {
        appendLength(static_cast<uint32_t>(name.size()));
        chunk.insert(chunk.end(), name.begin(), name.end());
    }
    return chunk;
}

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "LoadStateFuzzer: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TORVO_MIDI_API", "alsa", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One instance for the whole run, as a host keeps one across state loads: each input
    // starts from the state the inputs before it left.
    static TorvoVirus* plugin = new TorvoVirus();
    static TorvoVirus* previous = new TorvoVirus();
    static TorvoVirus* full = new TorvoVirus();
    static const std::vector<uint8_t> fullState = FullState();
    const std::vector<uint8_t> chunk(data, data + size);
    plugin->LoadState(chunk);

    const std::vector<uint8_t> saved = plugin->SaveState();
    plugin->LoadState(saved);
    Check(plugin->SaveState() == saved, "a saved state did not load back to itself");
    previous->LoadState(saved);
    Check(previous->SaveState() == saved, "a saved state loaded over the one before it did not save as itself");
    full->LoadState(fullState);
    full->LoadState(saved);
    Check(full->SaveState() == saved, "a saved state loaded over a full one did not save as itself");
    return 0;
}
