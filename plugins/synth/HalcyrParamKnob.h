// The synthesizer editor's rotary control: a JUCE slider bound to one parameter of the
// plug-in, drawn from the knob filmstrip. A drag by the user writes the parameter and reports
// it to the host for automation; every 75 ms the knob reads the parameter back, so it follows
// what the host changes (automation, a restored state) without ever writing that back.
//
// JUCE's message thread only: construction, painting, user changes, timer ticks, deletion.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "IPlugin.h"

class HalcyrParamKnob : public juce::Slider, public juce::Slider::Listener, public juce::Timer {
public:
    // `plugin` and `host` are not owned and outlive the knob; `paramIndex` is a parameter of
    // the plug-in. The creator sets the bounds (the editor gives every knob 40 x 40).
    HalcyrParamKnob(HALCYR::IPlugin* plugin, HALCYR::IHost* host, int paramIndex);
    // The timer base stops the timer before the slider goes: no tick reaches a deleted knob.
    // A knob deleted during a drag (the host closing the editor under the mouse) has JUCE's
    // slider end the drag on its way out and tell its listeners: by then this object is no
    // longer one, so it stops listening first.
    ~HalcyrParamKnob() override;

    HalcyrParamKnob(const HalcyrParamKnob&) = delete;
    HalcyrParamKnob& operator=(const HalcyrParamKnob&) = delete;

    // Replaces the slider's own rotary drawing with the filmstrip frame for the value.
    void paint(juce::Graphics& g) override;
    // A change by the user (JUCE reports only those: the timer's refresh sends no update).
    void sliderValueChanged(juce::Slider* slider) override;
    void timerCallback() override;

private:
    int paramIndex;
    HALCYR::IPlugin* plugin;
    HALCYR::IHost* host;
};
