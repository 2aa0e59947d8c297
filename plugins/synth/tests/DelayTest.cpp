// The output chain's feedback delay: its length and feedback settings, echoes, the limit
// of what it returns, and clearing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Delay.h"

namespace {

std::vector<float> Feed(Delay& delay, const std::vector<float>& input)
{
    // Nothing is reset here, so each call goes on from the position and line contents that the
    // previous one left.
    std::vector<float> out;
    for (float x : input)
        out.push_back(delay.Process(x));
    return out;
}

std::vector<float> Impulse(float level, size_t length)
{
    // The length must be at least 1, because the first element is written unconditionally.
    std::vector<float> v(length, 0.0f);
    v[0] = level;
    return v;
}

TEST(Delay, TimeAndFeedbackSettings)
{
    struct Row {
        float time, feedback;
        int length;
        float share;
    };
    // A time of 100 means 441000 samples, so one unit is 4410 and 0.5 gives 2205. Feedback is a
    // percentage: 44 becomes 0.44.
    const Row rows[] = {{100, 44, 441000, 0.44f}, {0, 0, 0, 0.0f}, {50, 100, 220500, 1.0f},
                        {10, 25, 44100, 0.25f},   {0.5f, 1, 2205, 0.01f}};
    auto delay = std::make_unique<Delay>();
    EXPECT_EQ(delay->Length(), Delay::kLineLength);
    for (const Row& row : rows) {
        delay->SetTimeAndFeedback(row.time, row.feedback);
        EXPECT_EQ(delay->Length(), row.length) << row.time;
        EXPECT_FLOAT_EQ(delay->Feedback(), row.share) << row.feedback;
    }
    delay->SetLengthSamples(22050);
    EXPECT_EQ(delay->Length(), 22050);
    delay->SetFeedback(44.0f);
    EXPECT_FLOAT_EQ(delay->Feedback(), 0.44f);
    // Nothing can place the position outside the line.
    delay->SetLengthSamples(Delay::kLineLength + 1);
    EXPECT_EQ(delay->Length(), Delay::kLineLength);
    // At 4410 samples per unit this would ask for 1102500; the length stops at the line's end
    // instead.
    delay->SetTimeAndFeedback(250.0f, 0.0f);
    EXPECT_EQ(delay->Length(), Delay::kLineLength);
    delay->SetTimeAndFeedback(std::nanf(""), 0.0f);
    EXPECT_EQ(delay->Length(), Delay::kLineLength);
}

TEST(Delay, EchoesFollowLengthAndFeedback)
{
    struct Row {
        float feedback;
        std::vector<std::pair<size_t, float>> echoes;
    };
    // With feedback 50 the 0.5 that returns at sample 10 is stored again at half its level, so 20
    // brings 0.25 and 30 brings 0.125. Halving is exact in floats, which lets whole vectors be
    // compared with ==.
    const Row rows[] = {
        {0.0f, {{0, 0.5f}, {10, 0.5f}}},
        {50.0f, {{0, 0.5f}, {10, 0.5f}, {20, 0.25f}, {30, 0.125f}, {40, 0.0625f}, {50, 0.03125f}}},
        {100.0f, {{0, 0.5f}, {10, 0.5f}, {20, 0.5f}, {30, 0.5f}, {40, 0.5f}, {50, 0.5f}}},
    };
    for (const Row& row : rows) {
        auto delay = std::make_unique<Delay>();
        delay->SetLengthSamples(10);
        delay->SetFeedback(row.feedback);
        const auto out = Feed(*delay, Impulse(0.5f, 55));
        // Every sample without a listed echo has to be exactly silent.
        std::vector<float> want(55, 0.0f);
        for (const auto& [at, level] : row.echoes)
            want[at] = level;
        EXPECT_EQ(out, want) << "feedback " << row.feedback;
    }
}

TEST(Delay, ReturnsAreLimitedButTheLineIsNot)
{
    auto delay = std::make_unique<Delay>();
    delay->SetLengthSamples(10);
    delay->SetFeedback(100.0f);
    // Three periods of 0.6 stack up to 1.8 in the line; what comes back stays at 1.
    for (int n = 0; n < 30; ++n)
        ASSERT_LE(delay->Process(0.6f), 1.0f);
    // Twenty steps are two full turns of the ten cells: full feedback writes 1.8 back unchanged
    // while the output is held at 1.
    for (int n = 0; n < 20; ++n)
        ASSERT_EQ(delay->Process(0.0f), 1.0f);
    // Without feedback, -1 against the stored 1.8 reveals it.
    delay->SetFeedback(0.0f);
    // Had the line itself been limited to 1, this would give 0.
    EXPECT_FLOAT_EQ(delay->Process(-1.0f), 0.8f);

    auto wild = std::make_unique<Delay>();
    wild->SetLengthSamples(7);
    wild->SetFeedback(100.0f);
    for (int n = 0; n < 1000; ++n) {
        // The input swings to about 40 both ways, so the limit is tried at both ends.
        const float y = wild->Process(float(std::sin(n * 0.37) * 40.0));
        ASSERT_GE(y, -1.0f);
        ASSERT_LE(y, 1.0f);
    }
}

TEST(Delay, ClearShorteningAndZeroLength)
{
    auto delay = std::make_unique<Delay>();
    delay->SetLengthSamples(10);
    delay->SetFeedback(90.0f);
    // This leaves a decaying echo in the ten cells, which would sound again in the zeros fed below
    // if Clear kept it.
    Feed(*delay, Impulse(0.5f, 25));
    delay->Clear();
    EXPECT_EQ(delay->Length(), Delay::kLineLength);
    // Clear has put the length back to the whole line, so it must be set again.
    delay->SetLengthSamples(10);
    EXPECT_EQ(Feed(*delay, std::vector<float>(100, 0.0f)), std::vector<float>(100, 0.0f));

    // A length below the position brings the position back inside at the next step.
    auto shrinking = std::make_unique<Delay>();
    shrinking->SetLengthSamples(100);
    Feed(*shrinking, std::vector<float>(50, 0.0f));
    shrinking->SetLengthSamples(10);
    shrinking->Process(0.0f);  // position 51 -> 1
    const auto out = Feed(*shrinking, Impulse(0.5f, 25));
    EXPECT_EQ(out[10], 0.5f);
    // No feedback is set on this delay, so the check relies on a new one starting without any.
    EXPECT_EQ(out[20], 0.0f);

    // Length 0: every sample reads and writes one cell, a one-sample loop.
    auto still = std::make_unique<Delay>();
    still->SetLengthSamples(0);
    still->SetFeedback(0.0f);
    // Each output is the input plus the previous input: 0.25 + 0, 0 + 0.25, 0 + 0, 0.5 + 0, 0 +
    // 0.5.
    EXPECT_EQ(Feed(*still, {0.25f, 0.0f, 0.0f, 0.5f, 0.0f}), (std::vector<float>{0.25f, 0.25f, 0.0f, 0.5f, 0.5f}));
}

}  // namespace
