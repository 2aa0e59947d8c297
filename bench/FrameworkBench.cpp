// The framework's block path: one 512-frame block with 0, 8 and 64 events through the
// dispatcher and processReplacing, on a plug-in whose Process costs next to nothing.
#include <benchmark/benchmark.h>

#include <vector>

#include "PluginWrapper.h"

namespace {

// Touches one sample per channel, at opposite ends of the stretch, so its cost does not grow with
// the frame count. Index frames - 1 relies on the framework passing at least one frame.
struct Silent : HALCYR::IPlugin {
    void SetSampleRate(float) override {}
    void Process(float** inputs, float** outputs, int frames) override
    {
        outputs[0][0] = inputs[0][0];
        outputs[1][frames - 1] = inputs[1][frames - 1];
    }
    void SetTempo(float) override {}
    void NoteOn(int, int note, int) override { last = note; }
    void NoteOff(int, int note, int) override { last = -note; }
    std::string GetName() override { return "Silent"; }
    std::string GetVendor() override { return "Torvo"; }
    void GetUniqueId(char id[4]) override { id[0] = id[1] = id[2] = id[3] = 's'; }
    int last = 0;
};

HALCYR::IPlugin* CreateSilent(HALCYR::IHost*) { return new Silent(); }

// Outlives the callback because the host side hands out its address, not a copy.
VstTimeInfo timeInfo{};

intptr_t VSTCALLBACK AudioMaster(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    if (opcode == audioMasterGetTime) {
        timeInfo.tempo = 120.0;
        return reinterpret_cast<intptr_t>(&timeInfo);
    }
    return 0;
}

void BlockPath(benchmark::State& state)
{
    const int count = int(state.range(0));
    // Registration comes before VSTPluginMain, so that the entry point finds this factory.
    HALCYR::RegisterPluginFactory(&CreateSilent);
    AEffect* effect = VSTPluginMain(&AudioMaster);
    std::vector<VstMidiEvent> midi(static_cast<size_t>(count));
    // VstEvents ends in an array of pointers that runs past its declared size, so the header and
    // the pointers share one buffer. With count 0 it still holds a full header.
    std::vector<char> bytes(sizeof(VstEvents) + sizeof(VstEvent*) * size_t(count));
    auto* list = reinterpret_cast<VstEvents*>(bytes.data());
    list->numEvents = count;
    for (int i = 0; i < count; ++i) {
        midi[size_t(i)] = VstMidiEvent{};
        midi[size_t(i)].type = kVstMidiType;
        // Offsets rise evenly and stay below 512: 8 events land on 0, 64, up to 448, and 64 events
        // land 8 frames apart. With count 0 the loop body, and so the division, is never reached.
        midi[size_t(i)].deltaFrames = (i * 512) / count;
        // Even entries are note-ons and odd ones note-offs for the same note, so an even count
        // leaves nothing held at the block's end.
        midi[size_t(i)].midiData[0] = char(i % 2 ? 0x80 : 0x90);
        midi[size_t(i)].midiData[1] = 60;
        midi[size_t(i)].midiData[2] = 100;
        list->events[i] = reinterpret_cast<VstEvent*>(&midi[size_t(i)]);
    }
    std::vector<float> in0(512), in1(512), out0(512), out1(512);
    float* ins[2] = {in0.data(), in1.data()};
    float* outs[2] = {out0.data(), out1.data()};
    for (auto _ : state) {
        // Events go in ahead of the block they belong to; with count 0 only processReplacing is
        // timed.
        if (count > 0)
            effect->dispatcher(effect, effProcessEvents, 0, 0, list, 0.0f);
        effect->processReplacing(effect, ins, outs, 512);
        benchmark::ClobberMemory();
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BlockPath)->Arg(0)->Arg(8)->Arg(64);

}  // namespace
