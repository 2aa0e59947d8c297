#include "HalcyrParamKnob.h"

#include "KnobFilmstrip.h"

namespace {

constexpr int kPollMilliseconds = 75;

// Frame k = trunc(value * 64), with every value from 63/64 up on the last frame and every
// value below 1/64 on the first. Written with comparisons so that a value that is not a
// number (a host may set one; the slider keeps it) lands on frame 0 instead of reaching an
// undefined float-to-int conversion.
int FrameFor(double value)
{
    const double scaled = value * kKnobFrameCount;
    if (scaled >= kKnobFrameCount - 1)
        return kKnobFrameCount - 1;
    if (scaled >= 1.0)
        return static_cast<int>(scaled);
    return 0;
}

}  // namespace

HalcyrParamKnob::HalcyrParamKnob(HALCYR::IPlugin* p, HALCYR::IHost* h, int index)
    : paramIndex(index), plugin(p), host(h)
{
    setRange(0.0, 1.0, 0.0);
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 20, 20);
    addListener(this);
    startTimer(kPollMilliseconds);
}

HalcyrParamKnob::~HalcyrParamKnob() { removeListener(this); }

void HalcyrParamKnob::paint(juce::Graphics& g)
{
    // The cache keeps the decoded picture between paints; all knobs share it.
    const juce::Image filmstrip = juce::ImageCache::getFromMemory(knobFilmstrip, knobFilmstripSize);
    const int k = FrameFor(getValue());
    g.drawImage(filmstrip, 4, 5, kKnobFrameSize, kKnobFrameSize, 0, kKnobFrameSize * k, kKnobFrameSize,
                kKnobFrameSize, false);
}

void HalcyrParamKnob::sliderValueChanged(juce::Slider* slider)
{
    (void)slider;  // the knob listens to itself only
    const float value = static_cast<float>(getValue());
    plugin->SetParameter(paramIndex, value);
    host->Automate(paramIndex, value);
}

void HalcyrParamKnob::timerCallback()
{
    // No notification: a value read from the plug-in is never written back nor reported.
    setValue(plugin->GetParameter(paramIndex), juce::dontSendNotification);
}
