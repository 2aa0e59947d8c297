// Feeds chunks of any length and content to TorvoVirusTi::LoadState, the door through which a
// saved project (or a damaged one) comes in. Checks that
//  - nothing is read or written out of bounds (ASan, UBSan) and nothing escapes LoadState;
//  - the patch never holds more room than the chunk had bytes: a length field that promises
//    more reserves nothing;
//  - the part stays within 0..15;
//  - the load ends with exactly one upload of the patch it left, part byte set, or none when
//    the patch is too short, and nothing else is sent;
//  - what SaveState writes afterwards is a fixed point wherever it is loaded: back into the
//    same instance, into one still holding the state the input before left, and into one
//    holding names, a part and a complete patch (a host loads states into live instances:
//    undo, presets, A/B comparison).
//
// No MIDI system is needed: RtMidi is pointed at the ALSA sequencer under an empty ALSA
// configuration, which has no sequencer at all, so on any machine the ports list nothing,
// nothing opens and no JACK client is made.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "TorvoVirusTi.h"

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "LoadStateFuzzer: %s\n", what);
        std::abort();
    }
}

class RecordingVirusTi : public TorvoVirusTi {
public:
    RecordingVirusTi() : TorvoVirusTi(nullptr) {}
    void Send(const uint8_t* data, int length) override
    {
        sent.emplace_back(data, data + length);
        TorvoVirusTi::Send(data, length);
    }
    std::vector<std::vector<uint8_t>> sent;
};

RecordingVirusTi* plugin = nullptr;
TorvoVirusTi* previous = nullptr;
TorvoVirusTi* full = nullptr;

// Both names, part 7 and a complete single dump.
std::vector<uint8_t> FullState()
{
    std::vector<uint8_t> chunk;
    for (const char* name : {"Full In", "Full Out"}) {
        for (const char* c = name; *c != 0; ++c)
            chunk.push_back(static_cast<uint8_t>(*c));
        chunk.push_back(0x00);
    }
    auto append32 = [&](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            chunk.push_back(static_cast<uint8_t>(value >> shift));
    };
    append32(7);
    append32(524);
    const uint8_t header[] = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x10, 0x00, 0x07};
    chunk.insert(chunk.end(), std::begin(header), std::end(header));
    for (int i = 9; i < 523; ++i)
        chunk.push_back(static_cast<uint8_t>((i * 3) & 0x7F));
    chunk.push_back(0xF7);
    append32(0xB0D51337u);
    return chunk;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TORVO_MIDI_API", "alsa", 1);
    setenv("ALSA_CONFIG_PATH", "/dev/null", 1);
    plugin = new RecordingVirusTi();
    previous = new TorvoVirusTi(nullptr);
    full = new TorvoVirusTi(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // Each input starts from an empty patch, so its room comes from this chunk alone.
        const juce::ScopedLock hold(plugin->lock);
        plugin->patch = VirusPatch();
    }
    plugin->sent.clear();
    const std::vector<uint8_t> chunk(data, data + size);
    plugin->LoadState(chunk);

    Check(!plugin->IsInputOpen() && !plugin->IsOutputOpen(), "a port opened");
    const int part = plugin->part.load();
    Check(part >= 0 && part <= 15, "part outside 0..15");
    VirusPatch patch;
    {
        const juce::ScopedLock hold(plugin->lock);
        Check(plugin->patch.data.capacity() <= size, "more room for the dump than the chunk held");
        patch = plugin->patch;
    }
    if (patch.data.size() >= 9) {
        std::vector<uint8_t> upload = patch.data;
        upload[8] = static_cast<uint8_t>(part);
        Check(plugin->sent.size() == 1 && plugin->sent[0] == upload, "the upload is not the patch with its part");
    } else {
        Check(plugin->sent.empty(), "sent something without a patch to upload");
    }

    const std::vector<uint8_t> saved = plugin->SaveState();
    plugin->LoadState(saved);
    Check(plugin->SaveState() == saved, "a saved state does not load back as it was");
    previous->LoadState(saved);
    Check(previous->SaveState() == saved, "a saved state loaded over the one before it does not save as itself");
    static const std::vector<uint8_t> fullState = FullState();
    full->LoadState(fullState);
    full->LoadState(saved);
    Check(full->SaveState() == saved, "a saved state loaded over a full one does not save as itself");
    return 0;
}
