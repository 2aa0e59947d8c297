// The global low-frequency oscillator: sine, triangle, falling saw or square, free running.
// Its rate counts in samples of 44100 Hz. The engine writes `shape` and `frequency` at each
// control update. Audio thread.
#pragma once

#include "Filter.h"

class Lfo : public Filter {
public:
    static constexpr int kSine = 0;
    static constexpr int kTriangle = 1;
    static constexpr int kSaw = 2;
    static constexpr int kSquare = 3;

    ~Lfo() override = default;

    // Advances one sample; the input is ignored. A shape outside 0..3 holds the value.
    float Process(float input) override;
    float GetValue() const { return value; }

    int shape = kSine;
    float phase = 0.0f;      // radians
    float frequency = 0.1f;  // hertz at 44100 Hz; the engine keeps it within 0..44100
    float value = 0.0f;
};
