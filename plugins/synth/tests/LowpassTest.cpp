// The voice filter: its cutoff and Q curves, the dead band, the glide of frequency and Q,
// the output limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Lowpass.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Amplitude of a settled sine of `hertz` through the filter.
double Gain(Lowpass& filter, double hertz)
{
    double peak = 0.0;
    for (int n = 0; n < 44100; ++n) {
        const float y = filter.Process(float(0.25 * std::sin(kTwoPi * hertz * n / 44100.0)));
        if (n > 22050)
            peak = std::max(peak, std::fabs(double(y)));
    }
    return peak / 0.25;
}

TEST(Lowpass, CutoffAndResonanceCurves)
{
    struct Row {
        float setting;
        double hertz;
        double q;
    };
    const Row rows[] = {{0, 550, 0.1}, {10, 551, 1.1}, {25, 603, 4.44}, {50, 1615, 13.25}, {75, 6720, 25.27},
                        {100, 22000, 40}};
    for (const Row& row : rows) {
        Lowpass filter;
        filter.SetParams(50.0f, 50.0f);  // away from 0 first, so that 0 is a move too
        filter.SetParams(row.setting, row.setting);
        EXPECT_NEAR(filter.TargetFreq(), row.hertz, row.hertz * 0.002) << row.setting;
        EXPECT_NEAR(filter.TargetQ(), row.q, row.q * 0.003) << row.setting;
    }
    // Settings outside 0..100 are limited to it.
    Lowpass wild;
    wild.SetParams(-20.0f, 150.0f);
    EXPECT_NEAR(wild.TargetFreq(), 550.0, 0.01);
    EXPECT_NEAR(wild.TargetQ(), 40.0, 0.01);
    wild.SetParams(150.0f, -20.0f);
    EXPECT_NEAR(wild.TargetFreq(), 22000.0, 1.0);
    EXPECT_NEAR(wild.TargetQ(), 0.1, 1e-6);
}

TEST(Lowpass, MovesOfAHundredthOrLessAreIgnored)
{
    Lowpass filter;
    filter.SetParams(50.0f, 0.0f);
    const float target = filter.TargetFreq();
    filter.SetParams(50.005f, 0.0f);
    EXPECT_EQ(filter.TargetFreq(), target);
    filter.SetParams(50.0f, 0.005f);
    EXPECT_EQ(filter.TargetQ(), 0.1f);
    filter.SetParams(50.02f, 0.0f);
    EXPECT_GT(filter.TargetFreq(), target);

    // Creeping by 0.005 per call moves the target only once the distance passes 0.01.
    Lowpass creeping;
    creeping.SetParams(50.0f, 0.0f);
    const float start = creeping.TargetFreq();
    creeping.SetParams(50.005f, 0.0f);
    creeping.SetParams(50.01f, 0.0f);
    EXPECT_EQ(creeping.TargetFreq(), start);
    creeping.SetParams(50.015f, 0.0f);
    EXPECT_GT(creeping.TargetFreq(), start);

    // A fresh filter with both settings at 0 has moved nothing: zero coefficients, silence.
    Lowpass silent;
    silent.Init();
    silent.SetParams(0.0f, 0.0f);
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(silent.Process(0.7f), 0.0f);
}

TEST(Lowpass, FrequencyAndQGlideAFifthOfTheWayPerSample)
{
    Lowpass filter;
    filter.SetParams(100.0f, 0.0f);
    for (int n = 0; n < 200; ++n)
        filter.Process(0.0f);
    EXPECT_FALSE(filter.IsDirty());
    EXPECT_NEAR(filter.CurrentFreq(), 22000.0f, 0.02f);

    filter.SetParams(0.0f, 0.0f);
    EXPECT_TRUE(filter.IsDirty());
    float expected = filter.CurrentFreq();
    float distanceBefore = 0.0f;
    int samples = 0;
    while (filter.IsDirty() && samples < 1000) {
        distanceBefore = std::fabs(filter.CurrentFreq() - filter.TargetFreq());
        filter.Process(0.0f);
        expected = expected + (550.0f - expected) * 0.2f;
        ASSERT_FLOAT_EQ(filter.CurrentFreq(), expected) << samples;
        ++samples;
    }
    // Recomputing stops on the first sample that lands within 0.01 of both targets.
    EXPECT_LE(std::fabs(filter.CurrentFreq() - filter.TargetFreq()), 0.01f);
    EXPECT_GT(distanceBefore, 0.01f);
    EXPECT_NEAR(samples, std::ceil(std::log(0.01 / 21450.0) / std::log(0.8)), 1);
    // Settled, the filter keeps its last coefficients.
    filter.SetParams(0.005f, 0.0f);
    EXPECT_FALSE(filter.IsDirty());
}

TEST(Lowpass, PassesLowsCutsHighsAndLimitsItsOutput)
{
    // Setting 50 with resonance 25: 1615 Hz and Q 4.44, which this design turns into a
    // peak of about 2.2 at the cutoff.
    Lowpass filter;
    filter.SetParams(50.0f, 25.0f);
    EXPECT_NEAR(Gain(filter, 20.0), 1.0, 0.01);
    EXPECT_NEAR(Gain(filter, 1615.0), 2.22, 0.05);
    EXPECT_LT(Gain(filter, 12000.0), 0.015);
    // Without resonance the same cutoff barely lets 1 kHz through (Q 0.1).
    Lowpass damped;
    damped.SetParams(50.0f, 0.0f);
    EXPECT_NEAR(Gain(damped, 100.0), 0.63, 0.02);
    EXPECT_NEAR(Gain(damped, 1000.0), 0.081, 0.005);
    // DC passes at unity.
    float y = 0.0f;
    for (int n = 0; n < 5000; ++n)
        y = filter.Process(0.5f);
    EXPECT_NEAR(y, 0.5f, 1e-4);

    // Driven far beyond 1 the output is limited while the history keeps the full level:
    // after the input stops, the output stays at the limit until the state has decayed.
    Lowpass driven;
    driven.SetParams(50.0f, 0.0f);
    for (int n = 0; n < 2000; ++n)
        ASSERT_LE(std::fabs(driven.Process(10.0f)), 1.0f);
    EXPECT_EQ(driven.Process(0.0f), 1.0f);
    EXPECT_EQ(driven.Process(0.0f), 1.0f);
}

}  // namespace
