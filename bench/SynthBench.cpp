// TorvoSpindra rendering ten seconds at 44100 Hz with 0, 1, 4 and 16 voices held, sawtooth
// or pulse on both oscillators. rt_factor is audio seconds per CPU second; per_voice_sample
// is the whole render's time divided by voice-samples (take the 0-voice base off for the
// voices' own share).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "SpindraPlugin.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 10;
constexpr int kBlock = 512;

void SpindraTenSeconds(benchmark::State& state)
{
    const int voices = int(state.range(0));
    const bool pulse = state.range(1) != 0;
    auto synth = std::make_unique<SpindraPlugin>(nullptr);
    synth->SetSampleRate(float(kRate));
    synth->SetTempo(120.0f);
    const float shape = pulse ? 0.5f : 1.0f;
    synth->SetParameter(kParamOsc1Shape, shape);
    synth->SetParameter(kParamOsc2Shape, shape);
    synth->SetParameter(kParamOsc2Vol, 0.4f);
    for (int v = 0; v < voices; ++v)
        synth->NoteOn(0, 36 + 3 * v, 100);
    std::vector<float> left(kBlock), right(kBlock);
    float* outs[2] = {left.data(), right.data()};
    const int total = kRate * kSeconds;
    for (auto _ : state) {
        for (int done = 0; done < total; done += kBlock) {
            synth->Process(nullptr, outs, std::min(kBlock, total - done));
            benchmark::DoNotOptimize(left.data());
        }
        benchmark::ClobberMemory();
    }
    state.counters["rt_factor"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
    if (voices > 0)
        state.counters["per_voice_sample"] = benchmark::Counter(
            double(voices) * double(total) * double(state.iterations()),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SpindraTenSeconds)
    ->ArgNames({"voices", "pulse"})
    ->ArgsProduct({{0, 1, 4, 16}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
