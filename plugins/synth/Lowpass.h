// Resonant two-pole low-pass of a voice. Cutoff and resonance arrive every sample on a
// 0..100 scale; moves of 0.01 or less are ignored, the actual frequency and Q glide toward
// their targets, and the coefficients (designed for 44100 Hz) are recomputed only while
// they glide. Audio thread.
#pragma once

#include <cmath>

#include "Filter.h"

class Lowpass : public Filter {
public:
    Lowpass() { Init(); }
    ~Lowpass() override = default;

    void Init();

    void SetParams(float cutoff, float resonance)
    {
        const float c = Limit(cutoff, 0.0f, 100.0f);
        const float r = Limit(resonance, 0.0f, 100.0f);
        if (std::fabs(lastCut - c) > 0.01 || std::fabs(lastRes - r) > 0.01) {
            targetFreq = static_cast<float>(std::pow(double(c * 0.1f), double(freqExponent)) + minFreq);
            targetQ = static_cast<float>(std::pow(double(r * 0.1f), double(qExponent)) + minQ);
            dirty = true;
            lastCut = c;
            lastRes = r;
        }
    }

    float Process(float x) override
    {
        const float f = currentFreq + (targetFreq - currentFreq) * smoothing;
        const float q = currentQ + (targetQ - currentQ) * smoothing;
        if (dirty) {
            const float w = f * 0.00014247585204429924f;
            const float cosW = std::cos(w);
            const float alpha = std::sin(w) / q;
            const float a0 = 1.0f + alpha;
            b0 = 0.5f * (1.0f - cosW) / a0;
            b1 = (1.0f - cosW) / a0;
            b2 = b0;
            a1 = 2.0f * cosW / a0;
            a2 = (alpha - 1.0f) / a0;
        }
        const float y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        x2 = x1;
        x1 = x;
        currentFreq = f;
        currentQ = q;
        if (std::fabs(f - targetFreq) <= 0.01 && std::fabs(q - targetQ) <= 0.01)
            dirty = false;
        return Limit(y, -1.0f, 1.0f);
    }

    float CurrentFreq() const { return currentFreq; }
    float CurrentQ() const { return currentQ; }
    float TargetFreq() const { return targetFreq; }
    float TargetQ() const { return targetQ; }
    bool IsDirty() const { return dirty; }

private:
    // Not a number counts as the lower limit, so a stray NaN cannot settle in the history.
    static float Limit(float v, float lo, float hi) { return !(v > lo) ? lo : (v > hi ? hi : v); }

    bool dirty;
    float x1, x2, y1, y2;
    float currentFreq, currentQ, targetFreq, targetQ;
    float minFreq, minQ, freqExponent, qExponent, smoothing;
    float lastCut, lastRes;
    float b0, b1, b2, a1, a2;
};
