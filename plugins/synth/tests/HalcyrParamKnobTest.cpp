// The filmstrip knob alone: which frame it paints for a value, what a change by the user
// writes and reports, and how its polling follows the plug-in without writing anything back.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "EditorTestSupport.h"
#include "HalcyrParamKnob.h"

using editor_support::Call;

namespace {

class ParamKnob : public editor_support::EditorFixture {
protected:
    std::unique_ptr<HalcyrParamKnob> MakeKnob(int index)
    {
        auto knob = std::make_unique<HalcyrParamKnob>(&plugin, &host, index);
        knob->setBounds(0, 0, 40, 40);
        return knob;
    }
    // The frame in a snapshot of the knob, which paints nothing but that frame.
    int Painted(HalcyrParamKnob& knob)
    {
        const juce::Image snapshot = knob.createComponentSnapshot(knob.getLocalBounds(), false, 1.0f);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if ((x < 4 || x >= 36 || y < 5 || y >= 37) && snapshot.getPixelAt(x, y).getAlpha() != 0) {
                    ADD_FAILURE() << "the knob paints outside its frame at (" << x << ", " << y << ")";
                    return -1;
                }
        return ShownFrame(snapshot, 0, 0);
    }
};

TEST_F(ParamKnob, PaintsTheFrameItsValueSelects)
{
    ASSERT_TRUE(filmstrip.Valid());
    struct Row {
        double value;
        int frame;
    };
    const Row rows[] = {
        {0.0, 0},        {0.5, 32},          {0.999, 63},        {1.0, 63},   {0.0155, 0},
        {1.0 / 64, 1},   {0.98, 62},         {63.0 / 64, 63},    {0.2, 12},
        // Values the slider keeps within its range, and one it cannot order at all.
        {1.5, 63},       {-0.5, 0},          {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    auto knob = MakeKnob(0);
    for (const Row& row : rows) {
        knob->setValue(row.value, juce::dontSendNotification);
        EXPECT_EQ(Painted(*knob), row.frame) << "value " << row.value;
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(ParamKnob, AUserChangeWritesTheParameterThenTellsTheHost)
{
    auto knob = MakeKnob(27);  // Delay.Time, 0..100 %
    knob->setValue(0.3, juce::sendNotificationSync);
    knob->setValue(0.3, juce::sendNotificationSync);  // no change: nothing reported
    knob->setValue(0.8125, juce::sendNotificationSync);
    const std::vector<Call> expected = {{Call::set, 27, 0.3f},
                                        {Call::automate, 27, 0.3f},
                                        {Call::set, 27, 0.8125f},
                                        {Call::automate, 27, 0.8125f}};
    EXPECT_EQ(log, expected);
    EXPECT_FLOAT_EQ(plugin.GetParameter(27), 0.8125f);
    EXPECT_EQ(plugin.GetParameterDisplay(27), "81.25");
}

TEST_F(ParamKnob, PollingFollowsTheHostAndWritesNothingBack)
{
    plugin.HostSets(24, 0.75f);  // Flt1.Cut
    auto knob = MakeKnob(24);
    // Before its first tick the knob shows its initial value, not the parameter.
    EXPECT_EQ(Painted(*knob), 0);
    EXPECT_TRUE(DispatchUntil([&] { return Painted(*knob) == 48; })) << "shows frame " << Painted(*knob);

    plugin.HostSets(24, 0.25f);
    EXPECT_TRUE(DispatchUntil([&] { return Painted(*knob) == 16; })) << "shows frame " << Painted(*knob);
    EXPECT_EQ(knob->getValue(), 0.25);
    // Several more ticks: still nothing written or reported.
    Dispatch(std::chrono::milliseconds(300));
    EXPECT_TRUE(log.empty()) << log.size() << " calls, the first " << log.front();
    EXPECT_EQ(plugin.GetParameter(24), 0.25f);
}

TEST_F(ParamKnob, ADeletedKnobNeverPollsAgain)
{
    auto knob = MakeKnob(3);
    EXPECT_TRUE(DispatchUntil([&] { return plugin.reads > 0; }));
    knob.reset();
    const int reads = plugin.reads;
    Dispatch(std::chrono::milliseconds(300));
    EXPECT_EQ(plugin.reads, reads);
}

}  // namespace
