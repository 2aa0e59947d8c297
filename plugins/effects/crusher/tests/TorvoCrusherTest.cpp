/*
 * Drives TorvoCrusherPlugin mostly with constant input, whose settled output can be worked out by
 * hand because both low-pass cascades pass a constant at unity gain. Parameter changes become
 * coefficients only inside Process, so a test sets parameters first and then calls Play. Filter
 * state and hold counter live in the plugin, so successive Play calls on one object continue a
 * single stream. Settled output has the opposite sign to the input, as the quantiser gain is
 * negative.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "TorvoCrusherPlugin.h"

namespace {

// Runs `frames` samples with every input sample of both channels `value`; returns channel 0
// and checks that both outputs are the same mono signal.
std::vector<float> Play(TorvoCrusherPlugin& crusher, float value, int frames)
{
    std::vector<float> in0(size_t(frames), value), in1(size_t(frames), value);
    // With size_t(frames) as the sole argument these would parse as function declarations; the
    // static_cast keeps them vectors.
    std::vector<float> out0(static_cast<size_t>(frames)), out1(static_cast<size_t>(frames));
    float* ins[2] = {in0.data(), in1.data()};
    float* outs[2] = {out0.data(), out1.data()};
    crusher.Process(ins, outs, frames);
    EXPECT_EQ(out0, out1);
    return out0;
}

TEST(Crusher, Identity)
{
    TorvoCrusherPlugin crusher;
    char id[4];
    crusher.GetUniqueId(id);
    EXPECT_EQ(std::vector<char>(id, id + 4), (std::vector<char>{0x40, 0x5F, 0x72, 0x55}));
    EXPECT_EQ(crusher.GetName(), "TorvoCrusher");
    EXPECT_EQ(crusher.GetVendor(), "Torvo");
    EXPECT_EQ(crusher.GetNumParameters(), 5);
    EXPECT_FALSE(crusher.HasEditor());
    EXPECT_FALSE(crusher.IsSynth());
    EXPECT_FALSE(crusher.UsesChunks());
    // Starting at -1 shows that the zeros were written by the call.
    int w = -1, h = -1;
    crusher.GetEditorSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(Crusher, DefaultNamesValuesAndDisplays)
{
    TorvoCrusherPlugin crusher;
    const char* names[] = {"Clip", "Quant", "Rate", "PostFilt", "Non-Lin"};
    // Clip 1 computes 0 * -30, which is negative zero and prints as "-0". The newline comes from
    // the formatter's std::endl.
    const char* displays[] = {"-0\n", "1\n", "0.5\n", "0.9\n", "0.58\n"};
    const float values[] = {1.0f, 1.0f, 1.0f, 0.9f, 0.58f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(crusher.GetParameterName(i), names[i]);
        EXPECT_EQ(crusher.GetParameterDisplay(i), displays[i]);
        EXPECT_EQ(crusher.GetParameter(i), values[i]) << i;
    }
    // The index is compared as unsigned, so -1 becomes a huge value and fails the same check as 5.
    for (int i : {5, -1, 1 << 30}) {
        EXPECT_EQ(crusher.GetParameterName(i), "");
        EXPECT_EQ(crusher.GetParameterDisplay(i), "");
    }
}

TEST(Crusher, DisplayFollowsTheNaturalValue)
{
    struct Row {
        int index;
        float x;
        const char* display;
    };
    const Row rows[] = {{0, 0.5f, "-15\n"}, {0, 0.0f, "-30\n"}, {2, 0.0f, "0.235\n"}, {1, 0.123456f, "0.1235\n"},
                        {3, 0.00001f, "1e-05\n"}, {4, 1.0f, "1\n"}};
    for (const Row& row : rows) {
        TorvoCrusherPlugin crusher;
        crusher.SetParameter(row.index, row.x);
        EXPECT_EQ(crusher.GetParameterDisplay(row.index), row.display) << row.index << " " << row.x;
    }
}

TEST(Crusher, HoldLengthFollowsRate)
{
    struct Row {
        float x;
        int32_t hold;
    };
    // Values outside 0..1 are kept inside the row: the hold never reaches 0.
    const Row rows[] = {{1.0f, 1}, {0.0f, 117}, {0.5f, 10}, {1.5f, 1}, {-3.0f, 117}, {1e30f, 1}};
    for (const Row& row : rows) {
        TorvoCrusherPlugin crusher;
        crusher.SetParameter(2, row.x);
        // The hold length is computed in Process, so one sample must run before it can be read.
        Play(crusher, 0.0f, 1);
        EXPECT_EQ(crusher.HoldLength(), row.hold) << row.x;
    }
}

TEST(Crusher, NaNParameterChangesNothing)
{
    TorvoCrusherPlugin crusher;
    // std::clamp would return NaN unchanged, so SetParameter has to reject it beforehand.
    crusher.SetParameter(3, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(crusher.GetParameter(3), 0.9f);
}

TEST(Crusher, FirstHeldValueAfterARecomputation)
{
    // Rate 0.235 holds 117 samples: the first new value is taken at sample 117 (counting
    // from 0), then every 117 samples.
    TorvoCrusherPlugin slow;
    // The recomputation zeroes the counter and Process compares before counting: samples 0 to 116
    // raise it to 117, then sample 117 takes the input and leaves it at 1.
    slow.SetParameter(2, 0.0f);
    auto out = Play(slow, 0.5f, 200);
    for (int i = 0; i < 117; ++i)
        ASSERT_EQ(out[size_t(i)], 0.0f) << i;
    // The cascades have no delay, so a new held value reaches the output within the same sample.
    EXPECT_NE(out[117], 0.0f);

    // Rate 0.5: every sample but the first after the recomputation.
    TorvoCrusherPlugin fast;
    out = Play(fast, 0.5f, 3);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NE(out[1], 0.0f);
}

TEST(Crusher, ConstantInputSettles)
{
    TorvoCrusherPlugin crusher;
    const auto out = Play(crusher, 0.5f, 4000);
    // The channels sum to 1, Quant 1 gives v = -0.5, and the default Non-Lin 0.58 gives the
    // exponent 10^(-0.08 * 0.3), about 0.946.
    const double expected = -std::pow(0.5, std::pow(10.0, -0.08 * 0.3));
    EXPECT_NEAR(out.back(), expected, 1e-4);
    EXPECT_NEAR(out.back(), -0.519, 1e-3);
}

TEST(Crusher, QuantiserStepsOfAnEighthAtQuantZero)
{
    // Quant 0 (Q = 4), Non-Lin 0.5 (a straight curve): v = trunc(-4 x) / 8 for the sum x.
    struct Row {
        float input;  // on each channel
        float settled;
    };
    // For 0.49 the sum is 0.98, times -4 is -3.92, truncated to -3, over 8 is -0.375. Sums within
    // 0.25 of zero give 0.
    const Row rows[] = {{0.05f, 0.0f}, {0.15f, -0.125f}, {0.3f, -0.25f}, {0.49f, -0.375f},
                        {0.5f, -0.5f}, {-0.15f, 0.125f}, {-0.3f, 0.25f}};
    for (const Row& row : rows) {
        TorvoCrusherPlugin crusher;
        crusher.SetParameter(1, 0.0f);
        crusher.SetParameter(4, 0.5f);
        const auto out = Play(crusher, row.input, 4000);
        EXPECT_NEAR(out.back(), row.settled, 1e-5) << row.input;
    }
}

TEST(Crusher, ClipZeroLimitsHeldValues)
{
    TorvoCrusherPlugin crusher;
    crusher.SetParameter(0, 0.0f);
    // Even 0.3 quantises to about -0.3, well past the limit of about 0.0316.
    for (float input : {1.0f, -1.0f, 0.3f}) {
        const auto out = Play(crusher, input, 4000);
        EXPECT_NEAR(std::fabs(out.back()), std::pow(10.0, -1.5), 1e-5) << input;
    }
}

TEST(Crusher, StateIsExactlyZeroAfterSilence)
{
    TorvoCrusherPlugin crusher;
    Play(crusher, 0.7f, 512);
    bool exact = false;
    // The decaying tail becomes exactly zero only when a block ends with the first filter stage
    // below 1e-10 and the whole state is cleared, so the zeros show in the block after that.
    for (int block = 0; block < 200 && !exact; ++block) {
        const auto out = Play(crusher, 0.0f, 512);
        exact = out.back() == 0.0f;
    }
    ASSERT_TRUE(exact);
    for (float v : Play(crusher, 0.0f, 512))
        EXPECT_EQ(v, 0.0f);
}

TEST(Crusher, SampleRateReachesTheFilterAtTheNextParameterChange)
{
    TorvoCrusherPlugin changed, reference;
    // This first block uses up the update pending since construction; otherwise the new sample
    // rate would take effect at once.
    Play(changed, 0.0f, 16);
    Play(reference, 0.0f, 16);
    changed.SetSampleRate(11025.0f);
    EXPECT_EQ(Play(changed, 0.4f, 300), Play(reference, 0.4f, 300));
    // Sending the value it already has still requests a recomputation. Both plugins get it, so
    // their hold counters restart together and only the filter differs.
    changed.SetParameter(3, 0.9f);
    reference.SetParameter(3, 0.9f);
    EXPECT_NE(Play(changed, 0.1f, 300), Play(reference, 0.1f, 300));
}

TEST(Crusher, HostileValuesKeepTheOutputFinite)
{
    TorvoCrusherPlugin crusher;
    crusher.SetSampleRate(0.0f);
    crusher.SetSampleRate(-1.0f);
    crusher.SetSampleRate(std::numeric_limits<float>::infinity());
    crusher.SetParameter(3, -5.0f);
    crusher.SetParameter(0, 7.0f);
    // Huge sums saturate in the quantiser and are then clipped, and NaN quantises to 0, so neither
    // enters the filter state. The closing 0.5 runs on whatever the earlier inputs left behind.
    for (float input : {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(), 0.5f}) {
        for (float v : Play(crusher, input, 256))
            ASSERT_TRUE(std::isfinite(v)) << input;
    }
    // Extreme but real sample rates keep a usable filter.
    TorvoCrusherPlugin fast;
    fast.SetSampleRate(768000.0f);
    // PostFilt 0 gives the lowest filter frequency, which at this rate brings the value under the
    // square root closest to zero.
    fast.SetParameter(3, 0.0f);
    for (float v : Play(fast, 0.5f, 256))
        ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
