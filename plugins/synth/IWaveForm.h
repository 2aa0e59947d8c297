// A periodic waveform generator that an oscillator can switch between. Process ignores its
// input; the frequency and the sample rate arrive from the voice's control updates.
#pragma once

#include "Filter.h"

class IWaveForm : public Filter {
public:
    ~IWaveForm() override = default;
    float Process(float input) override = 0;
    virtual void SetSampleRate(float rate) = 0;
    virtual void SetFrequency(double hertz) = 0;
    // Starts a new period at the next sample.
    virtual void Reset() = 0;
};
