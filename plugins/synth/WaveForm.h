// Band-limited sawtooth and pulse: a train of windowed-sinc impulses placed to 1/16 sample,
// summed into a ring of future output and integrated by a leaky integrator. Audio thread.
#pragma once

#include <cstdint>

#include "IWaveForm.h"

class WaveForm : public IWaveForm {
public:
    static constexpr int kSaw = 1;
    static constexpr int kPulse = 2;
    static constexpr int kTableSize = 512;  // 32 taps x 16 sub-sample phases
    static constexpr int kRingSize = 64;

    // One interval between two impulses and the sign of the impulse that ends it.
    struct Event {
        int samples;
        uint32_t frac;  // fraction of a sample beyond `samples`, in units of 2^-32
        int amp;
    };

    explicit WaveForm(int type);
    ~WaveForm() override = default;

    float Process(float input) override;
    // Both take effect at the next SetFrequency.
    void SetSampleRate(float rate) override { sampleRate = rate; }
    void SetPulseWidth(double width) { pulseWidth = width; }
    void SetFrequency(double hertz) override;
    void Reset() override;

    // Read-only views for the tests of the period arithmetic.
    double Period() const { return period; }
    double Gain() const { return gain; }
    double Dc() const { return dc; }
    double Leak() const { return leak; }
    const Event& GetEvent(int i) const { return events[i]; }
    double TableEntry(int k) const { return blitTable[k]; }

private:
    void ScheduleImpulse();

    int type;
    double blitTable[kTableSize];
    double ring[kRingSize];
    int ringIndex = 0;
    double value = -0.5;
    double sampleRate = 44100.0;
    double frequency = 0.0;
    double period = 0.0;
    double gain = 0.0;
    double dc = 0.0;
    double leak = 0.0;
    double pulseWidth = 0.5;
    int samplesToNext = 0;
    uint32_t fracToNext = 0;
    int nextAmp = 1;
    Event events[2];
    int eventIndex = 0;
};
