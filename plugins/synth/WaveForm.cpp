#include "WaveForm.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

// No impulse for 2^30 samples (hours at any audio rate) is as good as none; it keeps an
// interval from an absurdly low frequency or high sample rate inside an int, with room
// for the running count to add one more.
constexpr double kLongestInterval = 1073741824.0;

WaveForm::Event MakeEvent(double samples, int amp)
{
    if (!(samples >= 0.0))  // also NaN
        return {0, 0, amp};
    if (samples >= kLongestInterval)
        return {int(kLongestInterval), 0, amp};
    const double whole = std::floor(samples);
    // The fraction is below 1, so its 2^32 multiple fits 32 bits once truncated.
    const auto frac = static_cast<uint32_t>(static_cast<uint64_t>((samples - whole) * 4294967296.0));
    return {int(whole), frac, amp};
}

}  // namespace

WaveForm::WaveForm(int waveType) : type(waveType)
{
    events[0] = {0, 0, 1};
    events[1] = {0, 0, 1};
    for (int k = 0; k < kTableSize; ++k) {
        const int n = k - 256;
        if (n == 0) {
            blitTable[k] = 1.0;
            continue;
        }
        const double x = n * kPi / 16.0;
        const double window = 0.42 + 0.5 * std::cos(n * kPi / 1024.0) + 0.08 * std::cos(n * kPi / 512.0);
        blitTable[k] = std::sin(x) / x * window;
    }
    SetFrequency(550.0);
    for (double& r : ring)
        r = 0.0;
    ringIndex = 0;
    eventIndex = 0;
    value = -0.5;
}

void WaveForm::SetFrequency(double hertz)
{
    frequency = hertz;
    period = sampleRate / hertz;
    dc = hertz / sampleRate;
    // A period of exactly one sample has no slope left to normalise (the impulses fill every
    // sample): the integrator then only leaks instead of multiplying by infinity.
    gain = period == 1.0 ? 0.0 : period / (period - 1.0);
    leak = std::exp(-0.2231435513142097 / period);
    if (type == kPulse) {
        const double high = pulseWidth * period;
        const double low = period - high;
        events[0] = MakeEvent(high, 1);
        events[1] = MakeEvent(low, -1);
    } else {
        events[0] = MakeEvent(period, 1);
        events[1] = events[0];
    }
}

void WaveForm::Reset()
{
    samplesToNext = 0;
    fracToNext = 0;
}

void WaveForm::ScheduleImpulse()
{
    const int t = int(fracToNext >> 28);
    int phase = 0;
    int start = ringIndex;
    if (t != 0) {
        phase = 16 - t;
        start = ringIndex + 1;
    }
    for (int m = 0; m < 32; ++m)
        ring[(start + m) % kRingSize] += nextAmp * blitTable[phase + 16 * m];
    const Event& e = events[eventIndex];
    samplesToNext += e.samples;
    const uint32_t before = fracToNext;
    fracToNext += e.frac;
    if (fracToNext < before)
        samplesToNext += 1;
    eventIndex = 1 - eventIndex;
    nextAmp = events[eventIndex].amp;
}

float WaveForm::Process(float)
{
    if (samplesToNext <= 0)
        ScheduleImpulse();
    const double v = ring[ringIndex];
    ring[ringIndex] = 0.0;
    if (type == kPulse)
        value = v + leak * value;
    else
        value = (v - dc) * gain + leak * value;
    ringIndex = (ringIndex + 1) % kRingSize;
    // Below one sample per period the count falls behind by up to a sample per sample;
    // it stops at the longest interval so hours of that cannot overflow it.
    if (samplesToNext > -int(kLongestInterval))
        samplesToNext -= 1;
    return static_cast<float>(value);
}
