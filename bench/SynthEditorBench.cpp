// One paint of a TorvoSpindra knob (an image-cache look-up and a 32 x 32 copy) against one
// decode of the knob filmstrip, the work the cache saves every paint.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "HalcyrParamKnob.h"
#include "KnobFilmstrip.h"
#include "SpindraPlugin.h"

namespace {

struct NoHost : HALCYR::IHost {
    int SendMidi(const char*, unsigned) override { return 0; }
    void Automate(int, float) override {}
};

void KnobPaint(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    NoHost host;
    SpindraPlugin synth(&host);
    HalcyrParamKnob knob(&synth, &host, kParamVolume);
    knob.setBounds(0, 0, 40, 40);
    knob.setValue(0.5, juce::dontSendNotification);
    juce::Image target(juce::Image::ARGB, 40, 40, true);
    for (auto _ : state) {
        juce::Graphics g(target);
        knob.paint(g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(KnobPaint);

void FilmstripDecode(benchmark::State& state)
{
    for (auto _ : state) {
        juce::Image image = juce::ImageFileFormat::loadFrom(knobFilmstrip, size_t(knobFilmstripSize));
        benchmark::DoNotOptimize(image.getWidth());
    }
}
BENCHMARK(FilmstripDecode);

}  // namespace
