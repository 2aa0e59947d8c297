// Editors inside a Win32 host window, as a Windows DAW shows them: the host's own message pump
// drives JUCE on the host's thread (no GUI thread of ours), the editor's window becomes a child
// of the host's window at its origin, paints, takes clicks, follows its own size, and goes
// again with effEditClose or effClose.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>

#include "DeliverablePaths.h"
#include "EditorHost.h"
#include "HeadlessHost.h"

using torvohost::ChildWindow;
using torvohost::EditorWindow;
using torvohost::LoadedPlugin;

namespace {

// The test plug-in's report parameters (tests/editor-plugin/EditorTestPlugin.h).
enum Report { ticks = 3, editors = 4, timers = 5, made = 6, requestWidth = 7, requestHeight = 8, presses = 9 };

// Gives each test a freshly loaded test plug-in with its editor open in a host window. The tests
// act through the window and check the result twice over: from outside by the window's children,
// from inside by the counters the plug-in reports.
class WindowsEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        plugin = LoadedPlugin::Load(std::string(TORVO_TEST_PLUGIN_DIR) + "/TorvoEditorTest" TORVO_PLUGIN_SUFFIX, &error);
        // A fatal failure here keeps the test body from running, so the tests use plugin and
        // window without checking them.
        ASSERT_TRUE(plugin) << error;
        window = EditorWindow::Open(*plugin, &error);
        ASSERT_TRUE(window) << error;
    }
    void TearDown() override
    {
        // The window was opened on the plug-in, so it goes first. GoogleTest calls this even after
        // a failed SetUp, when either pointer may be null; reset accepts that.
        window.reset();
        plugin.reset();
    }

    bool OneVisibleChild()
    {
        const auto children = window->Children();
        return children.size() == 1 && children[0].viewable;
    }
    // Pumps until the editor shows. On a timeout it records the failure and returns a default
    // ChildWindow, so the test goes on without indexing an empty list.
    ChildWindow TheChild()
    {
        EXPECT_TRUE(window->IdleUntil([&] { return OneVisibleChild(); })) << "no editor window appeared";
        const auto children = window->Children();
        return children.empty() ? ChildWindow{} : children[0];
    }
    // The plug-in publishes its counters as parameter text; text that is no number reads as 0.
    int Report(Report which) { return std::atoi(plugin->ParameterDisplay(which).c_str()); }

    std::unique_ptr<LoadedPlugin> plugin;
    std::unique_ptr<EditorWindow> window;
};

TEST_F(WindowsEditor, OpensAsAChildAtTheOriginAndTicksFromTheHostsPump)
{
    const ChildWindow child = TheChild();
    EXPECT_EQ(child.x, 0);
    EXPECT_EQ(child.y, 0);
    EXPECT_EQ(child.width, 240);
    EXPECT_EQ(child.height, 160);
    EXPECT_EQ(Report(editors), 1);
    EXPECT_EQ(Report(timers), 1);
    // The 100 ms timer fires only while the host pumps its thread's messages.
    const int before = Report(ticks);
    // Measured from a count taken just before, because ticks may already have passed while
    // TheChild was pumping.
    EXPECT_TRUE(window->IdleUntil([&] { return Report(ticks) >= before + 3; }));
}

TEST_F(WindowsEditor, TheScreenshotShowsThePaintedEditor)
{
    TheChild();
    const std::string path = ::testing::TempDir() + "torvo-win32-editor.png";
    // Tried again until it holds, since the window can be visible before it has painted. A false
    // result only means another try, but a failed EXPECT inside stays recorded.
    auto painted = [&] {
        std::string error;
        if (!window->SaveScreenshot(path, &error))
            return false;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str()))
            return false;
        // Set after the header is read, which fills in the file's own format, and before the
        // buffer is sized. libpng then converts to three bytes a pixel, 115200 bytes for 240 by
        // 160.
        image.format = PNG_FORMAT_RGB;
        std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
            return false;
        EXPECT_EQ(image.width, 240u);
        EXPECT_EQ(image.height, 160u);
        auto at = [&](int x, int y) {
            // Rows are packed without padding: the pixel at 47, 81 starts at byte (81 * 240 + 47)
            // * 3 = 58461.
            const png_byte* p = &pixels[(size_t(y) * image.width + size_t(x)) * 3];
            return std::vector<int>{p[0], p[1], p[2]};
        };
        // The editor's background, and the grey disc of the first knob below its centre.
        return at(5, 5) == std::vector<int>{30, 60, 90} && at(230, 150) == std::vector<int>{30, 60, 90} &&
               at(47, 81) == std::vector<int>{128, 128, 128};
    };
    EXPECT_TRUE(window->IdleUntil(painted)) << "see " << path;
    std::remove(path.c_str());
}

TEST_F(WindowsEditor, SecondOpenReplacesAndCloseRemovesTheEditor)
{
    const ChildWindow first = TheChild();
    window->OpenEditor();
    // One visible child would already be true of the first editor; only a different id shows that
    // it was replaced.
    EXPECT_TRUE(window->IdleUntil([&] { return OneVisibleChild() && window->Children()[0].id != first.id; }));
    EXPECT_EQ(window->Children().size(), 1u);
    // This counter keeps adding up while the next one follows the editors that exist now, so a
    // second opening gives 2 and 1.
    EXPECT_EQ(Report(made), 2);
    EXPECT_EQ(Report(editors), 1);
    window->CloseEditor();
    EXPECT_TRUE(window->IdleUntil([&] { return window->Children().empty(); }));
    EXPECT_EQ(Report(editors), 0);
    EXPECT_EQ(Report(timers), 0);
    window->CloseEditor();  // nothing open: nothing happens
    // Opened again so that the Close below meets a live editor.
    window->OpenEditor();
    TheChild();
    // effClose with the editor open closes it first.
    plugin->Close();
    EXPECT_TRUE(window->IdleUntil([&] { return window->Children().empty(); }));
}

TEST_F(WindowsEditor, AnEditorThatResizesItselfResizesItsWindow)
{
    TheChild();
    // The parameter carries the size in thousandths: 0.320 asks for 320 pixels, 0.200 for 200.
    plugin->SetParameter(requestWidth, 0.320f);
    plugin->SetParameter(requestHeight, 0.200f);
    EXPECT_TRUE(window->IdleUntil([&] {
        // One snapshot serves all the conditions. Width and height are requested one after the
        // other, so the wait must hold out until both have taken effect.
        const auto children = window->Children();
        return children.size() == 1 && children[0].width == 320 && children[0].height == 200 && children[0].x == 0 &&
               children[0].y == 0;
    }));
}

TEST_F(WindowsEditor, AClickReachesTheKnobThroughTheHostWindow)
{
    TheChild();
    // TheChild returns as soon as the window is visible; this lets the editor handle what is still
    // pending before the click.
    window->Idle(std::chrono::milliseconds(200));
    // Host window coordinates, equal to the editor's because the child sits at the origin. The
    // point lies four pixels above the one the screenshot test finds grey.
    window->Click(47, 77);
    EXPECT_TRUE(window->IdleUntil([&] { return Report(presses) == 1; }));
    EXPECT_TRUE(OneVisibleChild());
}

// Every deliverable that declares an editor: it opens as the one child of the host window.
TEST(EveryDeliverablesEditor, OpensInAHostWindowIsPhotographedAndCloses)
{
    const char* const deliverables[] = {TORVO_DELIVERABLE_NAMES};
    for (const char* name : deliverables) {
        std::string error;
        auto plugin = LoadedPlugin::Load(std::string(TORVO_VST_DIR) + "/" + name + TORVO_PLUGIN_SUFFIX, &error);
        ASSERT_TRUE(plugin) << error;
        if ((plugin->Effect()->flags & effFlagsHasEditor) == 0)
            continue;
        auto window = EditorWindow::Open(*plugin, &error);
        ASSERT_TRUE(window) << name << ": " << error;
        // Taken before the pumping below, so the child must still have the opening size 300 ms
        // later.
        const int width = window->Width(), height = window->Height();
        window->Idle(std::chrono::milliseconds(300));
        const auto children = window->Children();
        // Fatal because the lines below read the first child; it also ends the loop, leaving the
        // remaining deliverables untried.
        ASSERT_EQ(children.size(), 1u) << name;
        EXPECT_EQ(children[0].x, 0) << name;
        EXPECT_EQ(children[0].y, 0) << name;
        EXPECT_EQ(children[0].width, width) << name;
        EXPECT_EQ(children[0].height, height) << name;
        const std::string path = ::testing::TempDir() + "torvo-win32-" + name + ".png";
        EXPECT_TRUE(window->SaveScreenshot(path, &error)) << name << ": " << error;
        std::remove(path.c_str());
        window->CloseEditor();
        EXPECT_TRUE(window->IdleUntil([&] { return window->Children().empty(); })) << name;
        window.reset();
        // Sent past the host window, with the editor already closed: a repeated close must still
        // answer 1.
        EXPECT_EQ(plugin->Dispatch(effEditClose), 1) << name;
    }
}

}  // namespace
