#include "SineWaveForm.h"

#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

float SineWaveForm::Process(float)
{
    phase += (frequency * inverseSampleRate) * kTwoPi;
    // Only a frequency far above the sample rate (a host rate near zero) can step this far;
    // folding it at once keeps the wrap below from running for millions of turns.
    if (phase >= 1024.0 * kTwoPi)
        phase = std::fmod(phase, kTwoPi);
    while (phase >= kTwoPi)
        phase -= kTwoPi;
    return static_cast<float>(std::sin(phase));
}
