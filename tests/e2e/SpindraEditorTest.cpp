// TorvoSpindra's editor in the headless host's X11 window, as a musician meets it: knobs that
// turn under the mouse and report to the host, wells without a knob that ignore it, knobs that
// follow the host without echoing it, a reopened editor that shows where things stand, many
// openings that leave nothing behind, and a screenshot of the whole window for people to look
// at (build/artifacts/spindra-editor.png).
#include <gtest/gtest.h>

#include <unistd.h>

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "EditorTesting.h"
#include "KnobFrames.h"

using namespace editor_testing;
using torvohost::EditorWindow;
using torvohost::LoadedPlugin;

namespace {

// Knobs by their top left corner in the editor, and the parameters they move.
struct KnobAt {
    int param;
    int x, y;
    int CentreX() const { return x + 20; }
    int CentreY() const { return y + 20; }
};
const KnobAt kVolume{0, 460, 403};
const KnobAt kPorta{48, 379, 403};
const KnobAt kCutoff{24, 380, 310};
const KnobAt kModPitch{41, 336, 56};  // "pitch" in the mod.wheel group
const KnobAt kModLfo{42, 455, 56};    // "lfo" in the mod.wheel group, also named Mod.ToPitch
const KnobAt kOsc1Shape{16, 15, 32};
const KnobAt kDelayClock{29, 380, 218};
const KnobAt kEg1Sustain{4, 97, 217};

class SpindraEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X server (scripts/test.sh starts Xvfb)";
        torvohost::InstallXErrorHandler();
        torvohost::ClearXErrors();
        std::string error;
        filmstrip = knob_frames::Filmstrip::FromFile(TORVO_KNOB_FILMSTRIP_PNG, &error);
        ASSERT_TRUE(filmstrip.Valid()) << TORVO_KNOB_FILMSTRIP_PNG << ": " << error;
        plugin = LoadedPlugin::Load(std::string(TORVO_VST_DIR) + "/TorvoSpindra.so", &error);
        ASSERT_TRUE(plugin) << error;
        window = EditorWindow::Open(*plugin, &error);
        ASSERT_TRUE(window) << error;
        ASSERT_EQ(window->Width(), 515);
        ASSERT_EQ(window->Height(), 480);
    }
    void TearDown() override
    {
        window.reset();
        plugin.reset();
        std::remove(shotPath.c_str());
        ExpectNoXErrors();
    }

    bool Shoot(Screenshot* shot) { return TakeScreenshot(*window, shotPath, shot); }

    // The filmstrip frame that a knob shows on the screen; -1 for none.
    int Shown(const Screenshot& shot, const KnobAt& knob) const
    {
        return filmstrip.Match(
            [&](int x, int y) {
                const uint8_t* p = shot.At(x, y);
                return knob_frames::Rgba{p[0], p[1], p[2], 255};
            },
            knob.x + 4, knob.y + 5);
    }

    // Idles until every knob shows its frame; false (with what the screen showed) otherwise.
    ::testing::AssertionResult IdleUntilShown(const std::vector<std::pair<KnobAt, int>>& expected)
    {
        Screenshot shot;
        const bool shown = window->IdleUntil([&] {
            if (!Shoot(&shot))
                return false;
            for (const auto& [knob, frame] : expected)
                if (Shown(shot, knob) != frame)
                    return false;
            return true;
        });
        if (shown)
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure();
        for (const auto& [knob, frame] : expected)
            failure << "parameter " << knob.param << " shows frame "
                    << (shot.rgb.empty() ? -2 : Shown(shot, knob)) << ", not " << frame << "; ";
        return failure;
    }

    std::vector<float> AllParameters()
    {
        std::vector<float> values;
        for (int i = 0; i < 49; ++i)
            values.push_back(plugin->GetParameter(i));
        return values;
    }

    const std::string shotPath = ::testing::TempDir() + "torvo-spindra-" + std::to_string(getpid()) + ".png";
    knob_frames::Filmstrip filmstrip;
    std::unique_ptr<LoadedPlugin> plugin;
    std::unique_ptr<EditorWindow> window;
};

TEST_F(SpindraEditor, DraggingAKnobMovesItsParameterAndTheHostHearsTheSameValue)
{
    ASSERT_TRUE(IdleUntilShown({{kVolume, 32}}));
    plugin->ClearRecords();
    window->Drag(kVolume.CentreX(), kVolume.CentreY(), kVolume.CentreX(), kVolume.CentreY() - 40);
    EXPECT_TRUE(window->IdleUntil([&] { return plugin->GetParameter(0) > 0.55f; }))
        << "the volume stayed at " << plugin->GetParameter(0);
    window->Idle(std::chrono::milliseconds(100));

    const auto automated = plugin->AutomateCalls();
    ASSERT_FALSE(automated.empty());
    float previous = 0.5f;
    for (const auto& call : automated) {
        EXPECT_EQ(call.index, 0);
        EXPECT_GT(call.value, previous) << "an upward drag only raises the value";
        previous = call.value;
    }
    EXPECT_EQ(automated.back().value, plugin->GetParameter(0));
    EXPECT_TRUE(IdleUntilShown({{kVolume, knob_frames::FrameForValue(plugin->GetParameter(0))}}));
}

// Both carry the name "Mod.ToPitch"; each knob moves its own.
TEST_F(SpindraEditor, TheTwoModWheelPitchKnobsMoveIndependentParameters)
{
    ASSERT_TRUE(IdleUntilShown({{kModPitch, 0}, {kModLfo, 0}}));
    struct Row {
        KnobAt dragged;
        KnobAt other;
    };
    for (const Row& row : {Row{kModPitch, kModLfo}, Row{kModLfo, kModPitch}}) {
        const float before = plugin->GetParameter(row.dragged.param);
        const float other = plugin->GetParameter(row.other.param);
        plugin->ClearRecords();
        window->Drag(row.dragged.CentreX(), row.dragged.CentreY(), row.dragged.CentreX(), row.dragged.CentreY() - 50);
        EXPECT_TRUE(window->IdleUntil([&] { return plugin->GetParameter(row.dragged.param) > before + 0.1f; }))
            << "parameter " << row.dragged.param << " did not move";
        EXPECT_EQ(plugin->GetParameter(row.other.param), other) << "parameter " << row.other.param << " moved too";
        for (const auto& call : plugin->AutomateCalls())
            EXPECT_EQ(call.index, row.dragged.param);
    }
}

// The host closes the editor while the user still holds a knob: the knob goes in the middle
// of its drag, and nothing of it is called on its way out.
TEST_F(SpindraEditor, ClosingDuringADragLeavesNothingBehind)
{
    ASSERT_TRUE(IdleUntilShown({{kVolume, 32}}));
    Display* d = window->Connection();
    auto moveTo = [&](int x, int y) {
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, window->Window(), DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(d, -1, rootX, rootY, 0);
        XFlush(d);
    };
    const float before = plugin->GetParameter(kVolume.param);
    moveTo(kVolume.CentreX(), kVolume.CentreY());
    XTestFakeButtonEvent(d, 1, True, 0);
    for (int step = 1; step <= 10; ++step) {
        moveTo(kVolume.CentreX(), kVolume.CentreY() - 4 * step);
        window->Idle(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(window->IdleUntil([&] { return plugin->GetParameter(kVolume.param) > before; })) << "no drag began";
    window->CloseEditor();
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    EXPECT_TRUE(window->IdleUntil([&] { return window->Children().empty(); }));
    window->OpenEditor();
    EXPECT_TRUE(IdleUntilShown({{kVolume, std::min(63, static_cast<int>(plugin->GetParameter(kVolume.param) * 64.0f))}}));
}

TEST_F(SpindraEditor, WellsWithoutAKnobIgnoreTheMouse)
{
    ASSERT_TRUE(IdleUntilShown({{kVolume, 32}}));
    const std::vector<float> before = AllParameters();
    plugin->ClearRecords();
    // The two PHASE wells, CONTOUR, TYPE and the two N/A wells, at their centres.
    const std::pair<int, int> empties[] = {{236, 52}, {236, 143}, {157, 423}, {360, 330}, {481, 330}, {440, 423}};
    for (const auto& [x, y] : empties) {
        window->Drag(x, y, x, y - 40);
        window->Drag(x, y, x, y + 40);
        window->Click(x, y);
    }
    window->Idle(std::chrono::milliseconds(200));
    EXPECT_TRUE(plugin->AutomateCalls().empty());
    EXPECT_EQ(AllParameters(), before);
}

TEST_F(SpindraEditor, AChangeByTheHostShowsAndIsNotWrittenBack)
{
    ASSERT_TRUE(IdleUntilShown({{kCutoff, 63}}));
    plugin->ClearRecords();
    plugin->SetParameter(kCutoff.param, 0.25f);
    EXPECT_TRUE(IdleUntilShown({{kCutoff, 16}}));
    window->Idle(std::chrono::milliseconds(300));  // several more polls
    EXPECT_TRUE(plugin->AutomateCalls().empty()) << plugin->AutomateCalls().size() << " reports to the host";
    EXPECT_EQ(plugin->GetParameter(kCutoff.param), 0.25f);
}

TEST_F(SpindraEditor, AReopenedEditorShowsTheCurrentValues)
{
    ASSERT_TRUE(IdleUntilShown({{kVolume, 32}, {kPorta, 63}, {kModPitch, 0}}));
    window->CloseEditor();
    ASSERT_TRUE(window->IdleUntil([&] { return window->Children().empty(); }));
    plugin->SetParameter(kVolume.param, 1.0f);
    plugin->SetParameter(kPorta.param, 0.0f);
    plugin->SetParameter(kModPitch.param, 0.5f);
    window->OpenEditor();
    EXPECT_TRUE(IdleUntilShown({{kVolume, 63}, {kPorta, 0}, {kModPitch, 32}}));
    EXPECT_TRUE(plugin->AutomateCalls().empty());
}

TEST_F(SpindraEditor, OpeningAndClosingAHundredTimesLeavesNothingBehind)
{
    Display* d = window->Connection();
    ASSERT_TRUE(IdleUntilShown({{kVolume, 32}}));
    for (int round = 0; round < 100; ++round) {
        window->CloseEditor();
        window->OpenEditor();
        // Now and then long enough for every knob to poll and paint.
        window->Idle(std::chrono::milliseconds(round % 10 == 0 ? 100 : 1));
    }
    EXPECT_TRUE(IdleUntilShown({{kVolume, 32}}));
    window->CloseEditor();
    EXPECT_TRUE(window->IdleUntil([&] { return window->Children().empty(); }));
    EXPECT_EQ(WindowsOfThisProcess(d, DefaultRootWindow(d)), 0);
    EXPECT_TRUE(plugin->AutomateCalls().empty());
}

// The whole window once every knob shows its default, saved for the README and for anyone who
// wants to see what the build draws.
TEST_F(SpindraEditor, TheWholeWindowAsAScreenshot)
{
    ASSERT_TRUE(IdleUntilShown({{kVolume, 32},
                                {kPorta, 63},
                                {kOsc1Shape, 60},
                                {kDelayClock, 42},
                                {kEg1Sustain, 47},
                                {kModPitch, 0},
                                {kCutoff, 63}}));
    std::filesystem::create_directories(TORVO_ARTIFACT_DIR);
    const std::string path = std::string(TORVO_ARTIFACT_DIR) + "/spindra-editor.png";
    Screenshot shot;
    std::string error;
    ASSERT_TRUE(TakeScreenshot(*window, path, &shot, &error)) << error;
    EXPECT_EQ(shot.width, 515);
    EXPECT_EQ(shot.height, 480);

    auto colourAt = [&](int x, int y) {
        const uint8_t* p = shot.At(x, y);
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    };
    EXPECT_EQ(colourAt(2, 2), 0x1e1e1eu) << "background";
    EXPECT_EQ(colourAt(100, 86), 0x5f8bb6u) << "oscillator 1's stripe";
    EXPECT_EQ(colourAt(10, 60), 0x000000u) << "oscillator 1's panel";
    // Text in the label of the version plate and of a title plate: coloured pixels on black.
    auto textPixels = [&](int left, int top, int right, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                count += colourAt(x, y) != 0;
        return count;
    };
    EXPECT_GT(textPixels(340, 14, 490, 36), 60) << "no version text on its plate";
    EXPECT_GT(textPixels(9, 8, 80, 22), 40) << "no title on oscillator 1's plate";
    std::printf("screenshot of the whole editor: %s\n", path.c_str());
}

}  // namespace
