/*
 * Advances the phase by one sample, wraps it to one turn and maps it to a value from -1 to 1.
 */
#include "Lfo.h"

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kInversePi = 0.3183098861837907;
constexpr double kInverseTwoPi = 0.15915494309189535;
constexpr double kRadiansPerHertz = 0.00014247585730565955;  // 2 pi / 44100
}  // namespace

float Lfo::Process(float)
{
    phase = static_cast<float>(phase + frequency * kRadiansPerHertz);
    // The shapes below rely on a phase under 2 pi; beyond it the saw would drop below -1.
    while (phase >= kTwoPi)
        phase = static_cast<float>(phase - kTwoPi);
    switch (shape) {
    case kSine:
        value = std::sin(phase);
        break;
    case kTriangle:
        // Rises from -1 at phase 0 through 0 at pi / 2 to 1 at pi, then falls back.
        if (phase < kPi)
            value = static_cast<float>(phase * kInversePi * 2.0 - 1.0);
        else
            value = static_cast<float>((kTwoPi - phase) * kInversePi * 2.0 - 1.0);
        break;
    case kSaw:
        value = static_cast<float>((kTwoPi - phase) * kInverseTwoPi * 2.0 - 1.0);
        break;
    case kSquare:
        value = phase < kPi ? -1.0f : 1.0f;
        break;
    default:
        break;
    }
    return value;
}
