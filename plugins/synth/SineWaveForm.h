// A plain sine; its phase steps by 2 pi f / rate per sample. Audio thread.
#pragma once

#include "IWaveForm.h"

class SineWaveForm : public IWaveForm {
public:
    ~SineWaveForm() override = default;

    float Process(float input) override;
    void SetSampleRate(float rate) override { inverseSampleRate = 1.0 / rate; }
    void SetFrequency(double hertz) override { frequency = hertz; }
    void Reset() override { phase = 0.0; }

    double Phase() const { return phase; }

private:
    double frequency = 0.0;
    double phase = 0.0;
    double inverseSampleRate = 1.0 / 44100.0;
};
