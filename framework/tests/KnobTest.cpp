// The knob: drag arithmetic and clamping, who gets told, when it repaints, and where its
// pointer is painted.
#include <gtest/gtest.h>

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "GuiRuntime.h"
#include "KnobComponent.h"

namespace {

struct CountingListener : HALCYR::KnobListener {
    void KnobValueChanged(HALCYR::KnobComponent* knob) override
    {
        ++calls;
        lastKnob = knob;
        lastValue = knob->GetValue();
    }
    int calls = 0;
    HALCYR::KnobComponent* lastKnob = nullptr;
    float lastValue = -1.0f;
};

// Counts the paints JUCE asks for, to see which changes repaint.
struct CountingKnob : HALCYR::KnobComponent {
    using HALCYR::KnobComponent::KnobComponent;
    void paint(juce::Graphics& g) override
    {
        ++paints;
        HALCYR::KnobComponent::paint(g);
    }
    int paints = 0;
};

// The test thread is JUCE's message thread here.
class Knob : public ::testing::Test {
protected:
    juce::MouseEvent Event(HALCYR::KnobComponent& knob, float downY, float y)
    {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {7.0f, y},
                                juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob,
                                juce::Time::getCurrentTime(), {7.0f, downY}, juce::Time::getCurrentTime(), 1,
                                y != downY);
    }
    void Press(HALCYR::KnobComponent& knob) { knob.mouseDown(Event(knob, 7.0f, 7.0f)); }
    // One drag event `dy` pixels below the press point (negative: above).
    void DragTo(HALCYR::KnobComponent& knob, float dy) { knob.mouseDrag(Event(knob, 7.0f, 7.0f + dy)); }
    void Release(HALCYR::KnobComponent& knob, float dy) { knob.mouseUp(Event(knob, 7.0f, 7.0f + dy)); }

    void SetUp() override { HALCYR::ConnectToXServer(); }

    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F(Knob, StartsAtTheMiddleWithItsOwnSize)
{
    HALCYR::KnobComponent knob(nullptr);
    EXPECT_EQ(knob.GetValue(), 0.5f);
    EXPECT_FALSE(knob.IsDragging());
    EXPECT_EQ(knob.getBounds(), juce::Rectangle<int>(0, 0, 14, 14));
}

TEST_F(Knob, DragArithmeticAndClamping)
{
    struct Row {
        float start;
        float dy;  // pixels, positive downwards
        float expected;
    };
    const Row rows[] = {
        {0.5f, -20.0f, 0.6f}, {0.5f, -100.0f, 1.0f}, {0.5f, 100.0f, 0.0f}, {0.5f, 0.0f, 0.5f},
        {0.5f, 20.0f, 0.4f},  {0.0f, -200.0f, 1.0f}, {1.0f, 200.0f, 0.0f}, {0.25f, -1.0f, 0.255f},
        {0.5f, -500.0f, 1.0f}, {0.5f, 500.0f, 0.0f},
    };
    for (const Row& row : rows) {
        CountingListener listener;
        HALCYR::KnobComponent knob(&listener);
        knob.SetValue(row.start);
        Press(knob);
        EXPECT_TRUE(knob.IsDragging());
        DragTo(knob, row.dy);
        EXPECT_FLOAT_EQ(knob.GetValue(), row.expected) << "from " << row.start << " by " << row.dy;
        EXPECT_EQ(listener.calls, 1);
        EXPECT_EQ(listener.lastKnob, &knob);
        EXPECT_FLOAT_EQ(listener.lastValue, row.expected);
        Release(knob, row.dy);
        EXPECT_FALSE(knob.IsDragging());
    }
}

TEST_F(Knob, EveryDragEventMeasuresFromThePressPoint)
{
    CountingListener listener;
    HALCYR::KnobComponent knob(&listener);
    Press(knob);
    DragTo(knob, -20.0f);
    DragTo(knob, -40.0f);
    DragTo(knob, -10.0f);
    EXPECT_FLOAT_EQ(knob.GetValue(), 0.55f);
    EXPECT_EQ(listener.calls, 3);
    Release(knob, -10.0f);

    // A new press starts from the value the last drag left.
    Press(knob);
    DragTo(knob, 10.0f);
    EXPECT_FLOAT_EQ(knob.GetValue(), 0.5f);
}

TEST_F(Knob, SetValueClampsAndNeverNotifies)
{
    CountingListener listener;
    HALCYR::KnobComponent knob(&listener);
    const std::pair<float, float> rows[] = {{1.5f, 1.0f}, {-0.5f, 0.0f}, {0.3f, 0.3f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& [in, out] : rows) {
        knob.SetValue(in);
        EXPECT_FLOAT_EQ(knob.GetValue(), out) << in;
    }
    EXPECT_EQ(listener.calls, 0);
}

TEST_F(Knob, NullListenerDragsWithoutHarm)
{
    HALCYR::KnobComponent knob(nullptr);
    Press(knob);
    DragTo(knob, -60.0f);
    Release(knob, -60.0f);
    EXPECT_FLOAT_EQ(knob.GetValue(), 0.8f);
}

TEST_F(Knob, RepaintsOnlyWhenTheValueChanges)
{
    CountingListener listener;
    juce::Component window;
    CountingKnob knob(&listener);
    window.setSize(14, 14);
    window.addAndMakeVisible(knob);
    window.addToDesktop(0);
    window.setVisible(true);
    // Delivers what the X server and JUCE still have for the window until no paint came for
    // `quiet` ms. A loaded server delivers the first exposure, and a repaint, late: a fixed
    // window would count them under a later step.
    auto settle = [&](int quiet) {
        for (int round = 0, paints = -1; round < 50 && paints != knob.paints; ++round) {
            paints = knob.paints;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(quiet);
        }
    };
    // Until `condition` holds, at most 10 s.
    auto dispatchUntil = [](const std::function<bool()>& condition) {
        for (int i = 0; i < 200 && !condition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    };
    dispatchUntil([&] { return knob.paints > 0; });
    ASSERT_NE(window.getPeer(), nullptr);
    ASSERT_GT(knob.paints, 0) << "the window never painted";
    settle(300);

    struct Step {
        const char* what;
        std::function<void()> action;
        bool repaints;
    };
    const Step steps[] = {
        {"press", [&] { Press(knob); }, false},
        {"drag up to the top", [&] { DragTo(knob, -100.0f); }, true},
        {"drag further up at the top", [&] { DragTo(knob, -150.0f); }, false},
        {"release", [&] { Release(knob, -150.0f); }, false},
        {"SetValue with the current value", [&] { knob.SetValue(1.0f); }, false},
        {"SetValue clamped to the current value", [&] { knob.SetValue(7.0f); }, false},
        {"SetValue with a new value", [&] { knob.SetValue(0.25f); }, true},
    };
    for (const Step& step : steps) {
        const int before = knob.paints;
        step.action();
        if (step.repaints)
            dispatchUntil([&] { return knob.paints > before; });
        settle(150);
        EXPECT_EQ(knob.paints > before, step.repaints) << step.what;
    }
    // The drag at the top still told the listener.
    EXPECT_EQ(listener.calls, 2);
}

// Where the painted pointer ends: the brightest pixels near each value's end point.
TEST_F(Knob, PointerEndsWhereTheValueSays)
{
    struct End {
        float value;
        float x, y;  // the pointer's end point
    };
    const End ends[] = {{0.0f, 3.05f, 12.95f}, {0.5f, 8.0f, 1.0f}, {1.0f, 12.95f, 12.95f}};
    // A pixel 80 % of the way from the centre (7, 7) to an end point.
    auto nearEnd = [](const End& e) {
        return juce::Point<int>(int(7.0f + 0.8f * (e.x - 7.0f)), int(7.0f + 0.8f * (e.y - 7.0f)));
    };
    auto isPointer = [](juce::Colour c) { return c.getAlpha() > 128 && c.getBrightness() > 0.8f; };

    for (const End& e : ends) {
        HALCYR::KnobComponent knob(nullptr);
        knob.SetValue(e.value);
        const juce::Image snapshot = knob.createComponentSnapshot(knob.getLocalBounds(), false, 1.0f);
        ASSERT_EQ(snapshot.getWidth(), 14);
        for (const End& other : ends) {
            const juce::Point<int> p = nearEnd(other);
            EXPECT_EQ(isPointer(snapshot.getPixelAt(p.x, p.y)), other.value == e.value)
                << "value " << e.value << ", pixel (" << p.x << ", " << p.y << ") near the end for " << other.value;
        }
        // The disc is grey where the pointer is not (its lowest point, between the two ends).
        EXPECT_EQ(snapshot.getPixelAt(7, 12).getRed(), 128) << e.value;
    }

    // At 0.5 the pointer reaches row 1, one pixel right of the centre column, and not row 0:
    // it ends at (8, 1), on the circle of radius 7 around (8, 8).
    HALCYR::KnobComponent knob(nullptr);
    const juce::Image snapshot = knob.createComponentSnapshot(knob.getLocalBounds(), false, 1.0f);
    EXPECT_TRUE(isPointer(snapshot.getPixelAt(7, 1)));
    EXPECT_FALSE(isPointer(snapshot.getPixelAt(7, 0)));
    EXPECT_FALSE(isPointer(snapshot.getPixelAt(8, 0)));
    EXPECT_FALSE(isPointer(snapshot.getPixelAt(5, 2)));
}

}  // namespace
