// Which host window a press into the editor raises: the walk up the window tree, case by case,
// on an in-memory tree.
#include <gtest/gtest.h>

#include <algorithm>

#include "EditorWrapper.h"
#include "FakeWindowLayer.h"

using testing_support::FakeWindowLayer;
using HALCYR::WindowHandle;
using HALCYR::WindowRect;

namespace {

// A rectangle of the given size at (x, y) on the screen.
WindowRect Rect(long x, long y, long width, long height) { return WindowRect{x, y, x + width, y + height}; }

// The editor's window is 430 x 590 in every case.
constexpr long editorWidth = 430;
constexpr long editorHeight = 590;

// The window the walk raises, by name, or "none"; checks that it is raised the one way the
// walk raises: to the top, without moving or resizing.
std::string Raised(FakeWindowLayer& windows, WindowHandle start)
{
    windows.ClearLog();
    HALCYR::RaiseHostFrame(windows, start);
    const std::vector<std::string> changes = windows.Changes();
    if (changes.empty())
        return "none";
    EXPECT_EQ(changes.size(), 1u);
    const std::string& line = changes.front();
    const std::string prefix = "SetWindowPos ";
    const std::string suffix = " HWND_TOP 0 0 0 0 0x3";
    EXPECT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
    EXPECT_GE(line.size(), prefix.size() + suffix.size());
    EXPECT_EQ(line.substr(line.size() - suffix.size()), suffix) << line;
    return line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
}

TEST(RaiseWalk, FrameTwoDialogBordersWiderIsRaised)
{
    FakeWindowLayer windows;  // SM_CYDLGFRAME answers 3
    WindowHandle frame = windows.Add("frame", nullptr, Rect(100, 100, editorWidth + 6, editorHeight + 8));
    WindowHandle editor = windows.Add("editor", frame, Rect(103, 105, editorWidth, editorHeight));
    EXPECT_EQ(Raised(windows, editor), "frame");
    // The walk asked for the metric it compares with.
    const std::vector<std::string> log = windows.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "GetSystemMetrics 8"), log.end());
}

// The editor's parent against the editor; above the parent sits a grandparent that hugs it,
// where a walk that goes on ends.
TEST(RaiseWalk, RectangleCases)
{
    struct Row {
        const char* what;
        long dw, dh;  // the parent's size minus the editor's
        int dialogFrame;
        const char* raised;
    };
    const Row rows[] = {
        {"8 taller, 2 dialog frames wider", 6, 8, 3, "parent"},
        {"150 wider", 150, 0, 3, "editor"},
        {"150 taller", 0, 150, 3, "editor"},
        {"2 dialog frames wider but 101 taller", 6, 101, 3, "editor"},
        {"100 taller and wider: still hugging", 100, 100, 3, "grandparent"},
        {"same size", 0, 0, 3, "grandparent"},
        {"smaller than the editor", -20, -20, 3, "grandparent"},
        {"6 wider with a dialog frame of 4", 6, 8, 4, "grandparent"},
        {"8 wider with a dialog frame of 4", 8, 8, 4, "parent"},
    };
    for (const Row& row : rows) {
        FakeWindowLayer windows;
        windows.dialogFrame = row.dialogFrame;
        WindowHandle grandparent = windows.Add("grandparent", nullptr,
                                               Rect(0, 0, editorWidth + row.dw + 50, editorHeight + row.dh + 50));
        WindowHandle parent =
            windows.Add("parent", grandparent, Rect(0, 0, editorWidth + row.dw, editorHeight + row.dh));
        WindowHandle editor = windows.Add("editor", parent, Rect(0, 0, editorWidth, editorHeight));
        EXPECT_EQ(Raised(windows, editor), row.raised) << row.what;
    }
}

// The walk climbs through frames that hug the editor and stops at the first window it should
// raise; what lies above that is never looked at.
TEST(RaiseWalk, ClimbsThroughHuggingFrames)
{
    struct Row {
        const char* what;
        long innerDw, innerDh;  // the host's inner window against the editor
        long outerDw, outerDh;  // the host's outer frame against the inner window
        const char* raised;
    };
    const Row rows[] = {
        {"inner same size, outer 2 frames wider", 0, 0, 6, 30, "outer"},
        {"inner 2 frames wider stops there", 6, 8, 6, 30, "inner"},
        {"inner hugs, outer much larger", 0, 20, 300, 300, "inner"},
        {"both hug, no match: the top-level one", 10, 10, 10, 10, "outer"},
    };
    for (const Row& row : rows) {
        FakeWindowLayer windows;
        windows.Add("desktop child", nullptr, Rect(0, 0, 2000, 2000));  // unrelated
        WindowHandle outer = windows.Add("outer", nullptr,
                                         Rect(0, 0, editorWidth + row.innerDw + row.outerDw,
                                              editorHeight + row.innerDh + row.outerDh));
        WindowHandle inner =
            windows.Add("inner", outer, Rect(0, 0, editorWidth + row.innerDw, editorHeight + row.innerDh));
        WindowHandle editor = windows.Add("editor", inner, Rect(0, 0, editorWidth, editorHeight));
        EXPECT_EQ(Raised(windows, editor), row.raised) << row.what;
    }
}

TEST(RaiseWalk, MdiClientInAnyCaseIsRaised)
{
    for (const char* className : {"MDIClient", "mdiclient", "MDICLIENT", "mDiClIeNt"}) {
        FakeWindowLayer windows;
        WindowHandle top = windows.Add("top", nullptr, Rect(0, 0, 1920, 1080));
        // Much larger than the editor: the class name wins before the size is looked at.
        WindowHandle client = windows.Add("client", top, Rect(0, 0, 1900, 1000), className);
        WindowHandle frame = windows.Add("frame", client, Rect(0, 0, editorWidth + 10, editorHeight + 30));
        WindowHandle editor = windows.Add("editor", frame, Rect(0, 0, editorWidth, editorHeight));
        EXPECT_EQ(Raised(windows, editor), "client") << className;
    }
}

TEST(RaiseWalk, OnlyTheExactClassNameCounts)
{
    // Names that merely contain or begin with it, and the class of the editor itself.
    for (const char* className : {"MDIClientFrame", "MDIClien", "XMDIClient", "MDI Client", ""}) {
        FakeWindowLayer windows;
        WindowHandle parent = windows.Add("parent", nullptr, Rect(0, 0, editorWidth + 150, editorHeight), className);
        WindowHandle editor = windows.Add("editor", parent, Rect(0, 0, editorWidth, editorHeight), "MDIClient");
        EXPECT_EQ(Raised(windows, editor), "editor") << "'" << className << "'";
    }
    // The walk reads at most 31 characters into a zeroed 32-byte buffer.
    FakeWindowLayer windows;
    WindowHandle parent = windows.Add("parent", nullptr, Rect(0, 0, 10, 10), "MDIClient");
    WindowHandle editor = windows.Add("editor", parent, Rect(0, 0, 10, 10));
    Raised(windows, editor);
    const std::vector<std::string> log = windows.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "GetClassNameA parent 31"), log.end());
}

TEST(RaiseWalk, TopLevelEditorRaisesItself)
{
    FakeWindowLayer windows;
    WindowHandle editor = windows.Add("editor", nullptr, Rect(0, 0, editorWidth, editorHeight));
    EXPECT_EQ(Raised(windows, editor), "editor");
}

TEST(RaiseWalk, NoNativeWindowRaisesNothing)
{
    FakeWindowLayer windows;
    EXPECT_EQ(Raised(windows, nullptr), "none");
    EXPECT_TRUE(windows.Log().empty());
}

}  // namespace
