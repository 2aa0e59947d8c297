// The envelope's stages and smoothing, and the LFO's shapes and rate.
#include <gtest/gtest.h>

#include <cmath>

#include "Envelope.h"
#include "Lfo.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Samples that Process spends in `stage` from now on (the call that leaves it included).
int SamplesIn(Envelope& env, int stage, int limit = 1000000)
{
    int n = 0;
    while (env.GetStage() == stage && n < limit) {
        env.Process();
        ++n;
    }
    return n;
}

TEST(Envelope, StagesLastTheirTimeInSamplesOf44100Hz)
{
    struct Row {
        float attack, decay, sustain, release;
        int attackSamples, decaySamples, releaseSamples, tolerance;
    };
    const Row rows[] = {
        {0.001f, 0.099901f, 0.74f, 0.001f, 45, 4406, 45, 1},
        {0.01f, 0.01f, 0.5f, 0.1f, 441, 441, 4410, 1},
        {1.0f, 0.5f, 0.2f, 2.0f, 44100, 22050, 88200, 200},
    };
    for (const Row& row : rows) {
        Envelope env;
        env.SetParameters(row.attack, row.decay, row.sustain, row.release);
        env.Trigger();
        EXPECT_EQ(env.GetStage(), Envelope::kIdle);
        EXPECT_FALSE(env.IsFinished());  // idle, but the gate is up
        EXPECT_EQ(env.Process(), 0.0f);  // the restart itself, not smoothed
        EXPECT_EQ(env.GetStage(), Envelope::kAttack);
        EXPECT_NEAR(SamplesIn(env, Envelope::kAttack), row.attackSamples, row.tolerance) << row.attack;
        EXPECT_NEAR(SamplesIn(env, Envelope::kDecay), row.decaySamples, row.tolerance) << row.decay;
        // Sustain holds for as long as the key does.
        for (int n = 0; n < 1000; ++n)
            env.Process();
        EXPECT_EQ(env.GetStage(), Envelope::kSustain);
        EXPECT_NEAR(env.GetValue(), row.sustain, 1e-6);
        env.Release();
        EXPECT_EQ(SamplesIn(env, Envelope::kSustain), 1);
        EXPECT_NEAR(SamplesIn(env, Envelope::kRelease), row.releaseSamples, row.tolerance) << row.release;
        EXPECT_TRUE(env.IsFinished());
    }
}

TEST(Envelope, ReleaseDuringAttackStillRunsAttackAndDecay)
{
    Envelope env;
    env.SetParameters(0.01f, 0.01f, 0.6f, 0.01f);
    env.Trigger();
    for (int n = 0; n < 10; ++n)
        env.Process();
    env.Release();
    EXPECT_EQ(env.GetStage(), Envelope::kAttack);
    EXPECT_NEAR(SamplesIn(env, Envelope::kAttack), 441 - 9, 1);
    EXPECT_NEAR(SamplesIn(env, Envelope::kDecay), 441, 1);
    // No sustain: the release starts at once, from the sustain level, not from the value.
    EXPECT_EQ(SamplesIn(env, Envelope::kSustain), 1);
    EXPECT_EQ(env.GetStage(), Envelope::kRelease);
    const float before = env.GetValue();
    const float first = env.Process();
    const float target = 0.6f * (1.0f - 2.2675736545352265e-05f / 0.01f);
    EXPECT_FLOAT_EQ(first, target + 0.9f * (before - target));
    EXPECT_NEAR(SamplesIn(env, Envelope::kRelease), 440, 1);
    EXPECT_TRUE(env.IsFinished());
}

TEST(Envelope, SmoothingRetriggerAndZeroSustain)
{
    // Each sample moves a tenth of the way to the target: the corners are rounded.
    Envelope env;
    env.SetParameters(0.001f, 0.001f, 1.0f, 0.001f);
    env.Trigger();
    env.Process();
    const float inc = 2.2675736545352265e-05f / 0.001f;
    EXPECT_NEAR(env.Process(), inc * 0.1f, 1e-8);
    EXPECT_NEAR(env.Process(), 2.0f * inc - 0.9f * (2.0f * inc - inc * 0.1f), 1e-8);
    for (int n = 0; n < 500; ++n)
        env.Process();
    EXPECT_FLOAT_EQ(env.GetValue(), 1.0f);

    // A trigger on a sounding envelope drops it to 0 on the next sample.
    env.Trigger();
    EXPECT_EQ(env.Process(), 0.0f);
    EXPECT_EQ(env.GetValue(), 0.0f);

    // Sustain 0: silent from the end of the decay, finished after the release time.
    Envelope zero;
    zero.SetParameters(0.001f, 0.001f, 0.0f, 0.01f);
    zero.Trigger();
    for (int n = 0; n < 300; ++n)
        zero.Process();
    EXPECT_EQ(zero.GetStage(), Envelope::kSustain);
    EXPECT_LT(zero.GetValue(), 1e-6f);
    zero.Release();
    zero.Process();
    for (int n = 0; n < 100; ++n)
        ASSERT_LT(zero.Process(), 1e-6f);
    EXPECT_NEAR(SamplesIn(zero, Envelope::kRelease), 441 - 100, 1);
    EXPECT_TRUE(zero.IsFinished());
}

TEST(Envelope, IncrementsBelongToTheStoredTimes)
{
    // A fresh envelope given its own initial times advances at once: its increments
    // already belong to them.
    Envelope fresh;
    fresh.SetParameters(0.01f, 0.01f, 0.3f, 0.1f);
    EXPECT_EQ(fresh.AttackInc(), 2.2675736545352265e-05f / 0.01f);
    EXPECT_EQ(fresh.ReleaseInc(), 2.2675736545352265e-05f / 0.1f);
    fresh.Trigger();
    fresh.Process();
    EXPECT_NEAR(SamplesIn(fresh, Envelope::kAttack), 441, 1);

    Envelope env;
    env.SetParameters(0.5f, 0.25f, 0.3f, 2.0f);
    EXPECT_EQ(env.AttackInc(), 2.2675736545352265e-05f / 0.5f);
    EXPECT_EQ(env.DecayInc(), 2.2675736545352265e-05f / 0.25f);
    EXPECT_EQ(env.ReleaseInc(), 2.2675736545352265e-05f / 2.0f);
}

TEST(Lfo, ShapesAtKnownPhases)
{
    struct Row {
        int shape;
        double phase;
        float value;
    };
    const Row rows[] = {
        {Lfo::kSine, kPi / 2, 1.0f},       {Lfo::kSine, 3 * kPi / 2, -1.0f},
        {Lfo::kTriangle, 0.0, -1.0f},      {Lfo::kTriangle, kPi / 2, 0.0f},
        {Lfo::kTriangle, 3 * kPi / 2, 0.0f}, {Lfo::kTriangle, 3.1415925, 1.0f},
        {Lfo::kSaw, 0.0, 1.0f},            {Lfo::kSaw, kPi, 0.0f},
        {Lfo::kSaw, 3 * kPi / 2, -0.5f},   {Lfo::kSquare, 0.0, -1.0f},
        {Lfo::kSquare, 3.1, -1.0f},        {Lfo::kSquare, 3.2, 1.0f},
    };
    for (const Row& row : rows) {
        Lfo lfo;
        lfo.shape = row.shape;
        lfo.frequency = 0.0f;
        lfo.phase = float(row.phase);
        EXPECT_NEAR(lfo.Process(0.0f), row.value, 1e-6) << "shape " << row.shape << " phase " << row.phase;
        EXPECT_EQ(lfo.GetValue(), lfo.value);
    }
}

TEST(Lfo, RateCountsInSamplesOf44100Hz)
{
    // 0.1 Hz: one turn in about 441000 samples (the float phase rounds each step a little).
    Lfo slow;
    int wrappedAt = -1;
    for (int n = 1; n <= 460000 && wrappedAt < 0; ++n) {
        const float before = slow.phase;
        slow.Process(0.0f);
        if (slow.phase < before)
            wrappedAt = n;
    }
    EXPECT_NEAR(wrappedAt, 441000, 441000 * 0.01);

    // Square at 10 Hz: -1 for the first half of its 4410 samples, then +1.
    Lfo square;
    square.shape = Lfo::kSquare;
    square.frequency = 10.0f;
    int negative = 0;
    for (int n = 0; n < 4410; ++n)
        negative += square.Process(0.0f) < 0.0f ? 1 : 0;
    EXPECT_NEAR(negative, 2205, 2);

    // A shape outside 0..3 freezes the value while the phase keeps turning.
    Lfo frozen;
    frozen.frequency = 10.0f;
    for (int n = 0; n < 300; ++n)
        frozen.Process(0.0f);
    const float held = frozen.GetValue();
    const float phase = frozen.phase;
    frozen.shape = 4;
    for (int n = 0; n < 300; ++n)
        ASSERT_EQ(frozen.Process(0.0f), held);
    EXPECT_NE(frozen.phase, phase);
}

}  // namespace
