// Each effect's Process, reported per sample (items are samples of both channels).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "TorvoCrusherPlugin.h"
#include "TorvoGateEffect.h"
#include "TorvoTriggerEffect.h"

namespace {

constexpr int kFrames = 512;

// Rate and tempo are set before setup runs, and setup runs once before the timed loop, so its
// notes or parameter changes cost nothing in the result. The effect's state then carries over from
// one iteration to the next.
template <typename Setup>
void RunEffect(benchmark::State& state, HALCYR::IPlugin& plugin, Setup setup)
{
    std::vector<float> in0(kFrames), in1(kFrames), out0(kFrames), out1(kFrames);
    // The two channels get different tones, both peaking at 0.5. Every iteration feeds these same
    // 512 frames again.
    for (int i = 0; i < kFrames; ++i) {
        in0[size_t(i)] = 0.5f * std::sin(0.05f * float(i));
        in1[size_t(i)] = 0.5f * std::cos(0.031f * float(i));
    }
    float* ins[2] = {in0.data(), in1.data()};
    float* outs[2] = {out0.data(), out1.data()};
    plugin.SetSampleRate(44100.0f);
    plugin.SetTempo(120.0f);
    setup(plugin);
    for (auto _ : state) {
        plugin.Process(ins, outs, kFrames);
        benchmark::DoNotOptimize(out0.data());
        benchmark::ClobberMemory();
    }
    // One item is a frame, not a channel's sample: 1000 iterations count as 512000 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

void CrusherDefaults(benchmark::State& state)
{
    TorvoCrusherPlugin crusher;
    RunEffect(state, crusher, [](HALCYR::IPlugin&) {});
}
BENCHMARK(CrusherDefaults);

void CrusherSlowRate(benchmark::State& state)
{
    TorvoCrusherPlugin crusher;
    RunEffect(state, crusher, [](HALCYR::IPlugin& p) { p.SetParameter(2, 0.3f); });
}
BENCHMARK(CrusherSlowRate);

void TriggerRepeating(benchmark::State& state)
{
    auto trigger = std::make_unique<TorvoTriggerEffect>();
    // The note is struck once and never released, so each timed block runs in the state this
    // note-on leads to.
    RunEffect(state, *trigger, [](HALCYR::IPlugin& p) { p.NoteOn(0, 44, 100); });
}
BENCHMARK(TriggerRepeating);

void GateRunning(benchmark::State& state)
{
    TorvoGateEffect gate;
    RunEffect(state, gate, [](HALCYR::IPlugin& p) { p.NoteOn(0, 40, 100); });
}
BENCHMARK(GateRunning);

}  // namespace
