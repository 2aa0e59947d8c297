// Feeds arbitrary bytes to TorvoVirus::LoadState, the state a host hands back from a saved
// project (or from another plug-in's project). Checks that
//  - nothing is read or written outside the chunk (ASan, UBSan);
//  - no length in the chunk makes it allocate more than the chunk holds (-malloc_limit_mb:
//    a single allocation of a megabyte or more fails the run, with chunks of at most 4 KiB);
//  - whatever the chunk did, the state saved afterwards loads back to the very same state.
// No MIDI system: the ALSA sequencer is asked for, and on a machine without one (a container,
// CI) the ports list nothing, so nothing is ever opened or sent.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "TorvoVirus.h"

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
    const std::vector<uint8_t> chunk(data, data + size);
    plugin->LoadState(chunk);

    const std::vector<uint8_t> saved = plugin->SaveState();
    plugin->LoadState(saved);
    if (plugin->SaveState() != saved) {
        std::fprintf(stderr, "LoadStateFuzzer: a saved state did not load back to itself\n");
        std::abort();
    }
    return 0;
}
