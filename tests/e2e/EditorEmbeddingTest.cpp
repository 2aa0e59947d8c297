// A plug-in's editor inside the headless host's X11 window, as a DAW shows it: placed, sized,
// replaced and removed; clicked and dragged; ticking its timers whether or not the host idles;
// and opened and closed many times without leaving anything behind.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "EditorTesting.h"

using namespace editor_testing;
using torvohost::ChildWindow;
using torvohost::EditorWindow;
using torvohost::LoadedPlugin;

namespace {

class Embedding : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X server (scripts/test.sh starts Xvfb)";
        torvohost::InstallXErrorHandler();
        torvohost::ClearXErrors();
        std::string error;
        plugin = LoadedPlugin::Load(TestPluginPath(), &error);
        ASSERT_TRUE(plugin) << error;
        window = EditorWindow::Open(*plugin, &error);
        ASSERT_TRUE(window) << error;
    }
    void TearDown() override
    {
        window.reset();
        plugin.reset();
        ExpectNoXErrors();
    }

    // The editor's window, once it is the host window's only child and on the screen.
    bool OneViewableChild()
    {
        const auto children = window->Children();
        return children.size() == 1 && children[0].viewable;
    }
    ChildWindow TheChild()
    {
        EXPECT_TRUE(window->IdleUntil([&] { return OneViewableChild(); })) << "no editor window appeared";
        const auto children = window->Children();
        return children.empty() ? ChildWindow{} : children[0];
    }
    int Report(Report which) { return ReportOf(*plugin, which); }

    std::unique_ptr<LoadedPlugin> plugin;
    std::unique_ptr<EditorWindow> window;
};

TEST_F(Embedding, OpenMakesOneChildAtTheOriginWithTheEditorsSize)
{
    const ChildWindow child = TheChild();
    EXPECT_EQ(child.x, 0);
    EXPECT_EQ(child.y, 0);
    EXPECT_EQ(child.width, 240);
    EXPECT_EQ(child.height, 160);
    EXPECT_EQ(window->Children().size(), 1u);
    EXPECT_EQ(Report(editors), 1);
}

// What the screen shows, read back from the host's screenshot.
TEST_F(Embedding, TheEditorIsPaintedAndTheScreenshotShowsIt)
{
    TheChild();
    const std::string path = ::testing::TempDir() + "torvo-editor-" + std::to_string(getpid()) + ".png";
    auto painted = [&] {
        Screenshot shot;
        if (!TakeScreenshot(*window, path, &shot))
            return false;
        EXPECT_EQ(shot.width, 240);
        EXPECT_EQ(shot.height, 160);
        auto at = [&](int x, int y) {
            const uint8_t* p = shot.At(x, y);
            return std::vector<int>{p[0], p[1], p[2]};
        };
        // The editor's background, and the grey disc of the first knob, (40, 70) in the editor,
        // below its centre where the pointer (straight up at 0.5) is not.
        return at(5, 5) == std::vector<int>{30, 60, 90} && at(230, 150) == std::vector<int>{30, 60, 90} &&
               at(47, 81) == std::vector<int>{128, 128, 128};
    };
    EXPECT_TRUE(window->IdleUntil(painted)) << "see " << path;
    std::remove(path.c_str());
}

TEST_F(Embedding, SecondOpenReplacesTheEditor)
{
    const ChildWindow first = TheChild();
    window->OpenEditor();
    EXPECT_TRUE(window->IdleUntil([&] { return OneViewableChild() && window->Children()[0].id != first.id; }));
    EXPECT_EQ(window->Children().size(), 1u);
    EXPECT_EQ(Report(made), 2);
    EXPECT_EQ(Report(editors), 1);
    EXPECT_EQ(Report(timers), 1);
}

TEST_F(Embedding, CloseRemovesTheEditor)
{
    TheChild();
    window->CloseEditor();
    EXPECT_TRUE(window->IdleUntil([&] { return window->Children().empty(); }));
    EXPECT_EQ(Report(editors), 0);
    EXPECT_EQ(Report(timers), 0);
    window->CloseEditor();  // nothing open: nothing happens
    EXPECT_TRUE(window->Children().empty());
}

TEST_F(Embedding, EffCloseWithTheEditorOpenClosesItFirst)
{
    TheChild();
    plugin->Close();
    EXPECT_TRUE(window->IdleUntil([&] { return window->Children().empty(); }));
}

TEST_F(Embedding, AnEditorThatResizesItselfResizesItsWindow)
{
    TheChild();
    plugin->SetParameter(requestWidth, 0.320f);
    plugin->SetParameter(requestHeight, 0.200f);
    EXPECT_TRUE(window->IdleUntil([&] {
        const auto children = window->Children();
        return children.size() == 1 && children[0].width == 320 && children[0].height == 200;
    }));
    const ChildWindow child = TheChild();
    EXPECT_EQ(child.x, 0);
    EXPECT_EQ(child.y, 0);
    // Once more, smaller: it stays at the origin.
    plugin->SetParameter(requestWidth, 0.100f);
    EXPECT_TRUE(window->IdleUntil([&] {
        const auto children = window->Children();
        return children.size() == 1 && children[0].width == 100 && children[0].height == 200 &&
               children[0].x == 0 && children[0].y == 0;
    }));
}

// The host window's place among the top-level windows, bottom to top.
int StackPosition(Display* display, unsigned long window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    int position = -1;
    for (unsigned i = 0; i < count; ++i)
        if (children[i] == window)
            position = int(i);
    if (children != nullptr)
        XFree(children);
    return position;
}

// A press on a knob two components deep reaches the wrapper, whose walk raises the host window
// above a window that covered it in the stacking order, and the knob still turns.
TEST_F(Embedding, ClickDeepInsideRaisesTheHostAndTurnsTheKnob)
{
    TheChild();
    window->Idle(std::chrono::milliseconds(200));  // opening raised the host once already
    Display* d = window->Connection();
    ::Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 600, 500, 100, 100, 0, 0, 0);
    XMapRaised(d, other);
    XSync(d, False);
    ASSERT_GT(StackPosition(d, other), StackPosition(d, window->Window()));

    // The first knob's centre: (20 + 10 + 10 + 7, 20 + 30 + 20 + 7).
    window->Click(47, 77);
    EXPECT_TRUE(window->IdleUntil([&] { return Report(presses) == 1; }));
    EXPECT_TRUE(window->IdleUntil([&] { return StackPosition(d, window->Window()) > StackPosition(d, other); }))
        << "the host window was not raised";

    plugin->ClearRecords();
    window->Drag(47, 77, 47, 57);
    EXPECT_TRUE(window->IdleUntil([&] { return plugin->GetParameter(0) == 0.6f; }))
        << "knob A at " << plugin->GetParameter(0);
    const auto automated = plugin->AutomateCalls();
    ASSERT_FALSE(automated.empty());
    EXPECT_EQ(automated.back().index, 0);
    EXPECT_FLOAT_EQ(automated.back().value, 0.6f);
    EXPECT_EQ(plugin->GetParameter(1), 0.5f);
    XDestroyWindow(d, other);
}

TEST_F(Embedding, KeysReachTheEditorAfterAClickIntoIt)
{
    TheChild();
    window->Click(5, 5);  // the editor's background
    window->Idle(std::chrono::milliseconds(100));
    window->TypeKey(XK_a);
    window->TypeKey(XK_b);
    EXPECT_TRUE(window->IdleUntil([&] { return Report(keys) == 2; })) << Report(keys) << " keys arrived";
}

// "About" ten ticks a second: generous bounds, the point is that they come at all, and at
// roughly the timer's rate, also from a host that never sends effEditIdle.
TEST_F(Embedding, TimerTicksWhetherOrNotTheHostIdles)
{
    TheChild();
    const int start = Report(ticks);
    window->Idle(std::chrono::milliseconds(1000));
    const int idling = Report(ticks) - start;
    EXPECT_GE(idling, 5);
    EXPECT_LE(idling, 15);

    const int before = Report(ticks);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const int silent = Report(ticks) - before;
    EXPECT_GE(silent, 5);
    EXPECT_LE(silent, 15);
}

TEST_F(Embedding, OpeningAndClosingManyTimesLeavesNothingBehind)
{
    Display* d = window->Connection();
    TheChild();
    EXPECT_EQ(WindowsOfThisProcess(d, DefaultRootWindow(d)), 1);  // the editor's
    for (int round = 0; round < 200; ++round) {
        window->OpenEditor();
        window->Idle(std::chrono::milliseconds(1));
        window->CloseEditor();
    }
    window->CloseEditor();
    EXPECT_TRUE(window->IdleUntil([&] { return window->Children().empty(); }));
    EXPECT_EQ(WindowsOfThisProcess(d, DefaultRootWindow(d)), 0);
    EXPECT_EQ(Report(made), 201);
    EXPECT_EQ(Report(editors), 0);
    EXPECT_EQ(Report(timers), 0);
}

}  // namespace
