/*
 * Checks the trigger effect through its public calls: slice lengths for given tempos, rates and
 * notes, and the exact samples that come out around note-ons and note-offs. Make builds an effect
 * with a chosen tempo and rate, Ramp supplies distinguishable samples, and Play pushes them
 * through Process. The effect keeps its recording and read position between Play calls, so
 * successive stretches in a test continue one stream.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "TorvoTriggerEffect.h"

namespace {

std::unique_ptr<TorvoTriggerEffect> Make(float tempo = 120.0f, float rate = 44100.0f)
{
    auto trigger = std::make_unique<TorvoTriggerEffect>();
    trigger->SetTempo(tempo);
    trigger->SetSampleRate(rate);
    return trigger;
}

// Runs one stretch; left input is `in`, right input is `in` negated.
std::vector<float> Play(TorvoTriggerEffect& trigger, const std::vector<float>& in, std::vector<float>* rightOut = nullptr)
{
    // The input is copied because Process takes pointers to non-const samples.
    std::vector<float> left = in, right(in.size()), out0(in.size()), out1(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        right[i] = -in[i];
    float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {out0.data(), out1.data()};
    trigger.Process(ins, outs, int(in.size()));
    if (rightOut != nullptr)
        *rightOut = out1;
    return out0;
}

std::vector<float> Ramp(size_t n, float first = 1.0f)
{
    std::vector<float> r(n);
    for (size_t i = 0; i < n; ++i)
        r[i] = first + float(i);
    return r;
}

TEST(Trigger, Identity)
{
    auto trigger = Make();
    char id[4];
    trigger->GetUniqueId(id);
    EXPECT_EQ(std::vector<char>(id, id + 4), (std::vector<char>{0x40, 0x2D, 0x46, 0x24}));
    EXPECT_EQ(trigger->GetName(), "TorvoTrigger");
    EXPECT_EQ(trigger->GetVendor(), "Torvo");
    EXPECT_EQ(trigger->GetNumParameters(), 0);
    EXPECT_FALSE(trigger->HasEditor());
    // Reads the default from a fresh object, since Make would overwrite it through SetTempo.
    EXPECT_EQ(TorvoTriggerEffect().tempo, 120.0f);
}

TEST(Trigger, SliceLengths)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float tempo, rate;
        int note;
        int32_t length;
    };
    // At 120 BPM and 44100 Hz one unit is 1.875 / 120 * 44100 = 689.0625 samples; note 37 spans
    // one, truncated to 689, plus 2 gives 691. At 20 BPM note 84 would need 198450 samples, so the
    // buffer's size caps it.
    const Row rows[] = {
        {120, 44100, 68, 22052}, {120, 44100, 37, 691}, {120, 44100, 30, 2},     {120, 44100, 36, 2},
        {120, 44100, 84, 33077}, {120, 44100, 100, 33077}, {120, 44100, 44, 5514}, {20, 44100, 84, 163840},
        // A host tempo or sample rate of 0 or below: always a usable length.
        {0, 44100, 68, 163840}, {0, 44100, 30, 2},       {-120, 44100, 68, 2},   {120, 0, 68, 2},
        {120, -44100, 68, 2},   {nan, 44100, 68, 2},     {1e-30f, 44100, 68, 163840},
    };
    for (const Row& row : rows) {
        auto trigger = Make(row.tempo, row.rate);
        EXPECT_EQ(trigger->SliceLength(row.note), row.length) << row.tempo << " " << row.rate << " " << row.note;
    }
}

TEST(Trigger, RepeatsTheRecordedSlice)
{
    // 1/32 beat = 2.5 samples at 75 BPM and 100 Hz: note 37 records 4 samples.
    auto trigger = Make(75.0f, 100.0f);
    // The expected outputs below assume a period of 4, so a different length ends the test here.
    ASSERT_EQ(trigger->SliceLength(37), 4);
    trigger->NoteOn(0, 37, 100);
    std::vector<float> right;
    EXPECT_EQ(Play(*trigger, Ramp(10), &right), (std::vector<float>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2}));
    EXPECT_EQ(right, (std::vector<float>{-1, -2, -3, -4, -1, -2, -3, -4, -1, -2}));
    // The repeat runs on across stretches.
    EXPECT_EQ(Play(*trigger, Ramp(3, 100.0f)), (std::vector<float>{3, 4, 1}));
}

TEST(Trigger, NoteOffPassesTheInputAtOnce)
{
    auto trigger = Make(75.0f, 100.0f);
    trigger->NoteOn(0, 37, 100);
    Play(*trigger, Ramp(6));
    trigger->NoteOff(3, 99, 0);  // any channel, any note
    // Were the slice still repeating, the read position left at 2 would give 3, 4, 1.
    EXPECT_EQ(Play(*trigger, Ramp(3, 50.0f)), (std::vector<float>{50, 51, 52}));
}

TEST(Trigger, NoteOnDuringARepeatRecordsAgain)
{
    auto trigger = Make(75.0f, 100.0f);
    trigger->NoteOn(0, 37, 100);
    Play(*trigger, Ramp(7));
    trigger->NoteOn(0, 37, 100);
    // Seven samples leave the read position at 3; the second note-on rewinds both positions, so 20
    // comes out first, not the old 4.
    EXPECT_EQ(Play(*trigger, Ramp(6, 20.0f)), (std::vector<float>{20, 21, 22, 23, 20, 21}));
}

TEST(Trigger, PassesThroughWithoutANote)
{
    auto trigger = Make();
    EXPECT_EQ(Play(*trigger, Ramp(5)), Ramp(5));
}

}  // namespace
