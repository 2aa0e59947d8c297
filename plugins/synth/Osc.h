// One oscillator of a voice: a sawtooth, a pulse and a sine, of which one plays. Each
// waveform keeps its own state while another one plays. Audio thread.
#pragma once

#include "Filter.h"
#include "SineWaveForm.h"
#include "WaveForm.h"

class Osc : public Filter {
public:
    static constexpr int kSine = 0;
    static constexpr int kPulse = 1;
    static constexpr int kSaw = 2;

    Osc();
    ~Osc() override = default;
    Osc(const Osc&) = delete;  // `current` points into the object itself
    Osc& operator=(const Osc&) = delete;

    float Process(float input) override { return current->Process(input); }
    void SetSampleRate(float rate);
    // Only the waveform that plays now learns the frequency.
    void SetFrequency(float hertz) { current->SetFrequency(hertz); }
    void ResetPhase() { current->Reset(); }
    // 0 sine, 1 pulse, 2 saw; any other value keeps the current waveform.
    void SetShape(int shape);
    void SetPulseWidth(float width) { pulse.SetPulseWidth(width); }

    const IWaveForm* Current() const { return current; }
    const WaveForm& Pulse() const { return pulse; }
    const WaveForm& Saw() const { return saw; }
    const SineWaveForm& Sine() const { return sine; }

private:
    WaveForm pulse{WaveForm::kPulse};
    WaveForm saw{WaveForm::kSaw};
    SineWaveForm sine;
    IWaveForm* current = &saw;
};
