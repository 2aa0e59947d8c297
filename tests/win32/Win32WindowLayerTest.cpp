// The Win32 window layer on real windows: the calls the editor embedding makes, and the raise
// walk over real frames (the same walk the fake layer drives in the Linux build).
#include <gtest/gtest.h>

#include <windows.h>

#include "EditorWrapper.h"
#include "Win32WindowLayer.h"

using HALCYR::WindowHandle;

namespace {

// Leaves all messages to Windows, so the test windows add no behaviour of their own to what the
// layer does.
LRESULT CALLBACK Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

void Register(const wchar_t* name)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Plain;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    // SetUp runs before each test while a class stays registered for the process, so later
    // registrations of the same name fail. The result is ignored because the first one still
    // serves.
    RegisterClassExW(&wc);
}

// Windows of the test, destroyed with it; every one borderless, so its outer rectangle is the
// size it was given.
class Windows : public ::testing::Test {
protected:
    void SetUp() override
    {
        Register(L"TorvoTestWindow");
        Register(L"mdiclient");  // a host's MDI client window, by its class name in any case
    }
    void TearDown() override
    {
        // Make appends a child after its parent, so going backwards destroys the child first.
        // Destroying the parent first would take the child with it and leave a dead handle in the
        // list.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            DestroyWindow(*it);
    }
    HWND Make(int x, int y, int w, int h, HWND parent = nullptr, const wchar_t* className = L"TorvoTestWindow")
    {
        // WS_POPUP alone gives neither caption nor border. For a child, x and y count from the
        // parent's client area, for a popup from the screen.
        const DWORD style = parent != nullptr ? WS_CHILD | WS_VISIBLE : WS_POPUP | WS_VISIBLE;
        HWND hwnd = CreateWindowExW(0, className, L"", style, x, y, w, h, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(hwnd, nullptr);
        made.push_back(hwnd);
        return hwnd;
    }
    HALCYR::Win32WindowLayer layer;
    std::vector<HWND> made;
};

TEST_F(Windows, EmbeddingMakesThePopupAChildAtTheOriginOfTheHostWindow)
{
    HWND host = Make(100, 100, 300, 200);
    HWND editor = Make(500, 400, 120, 80);
    const long popup = layer.GetWindowLongA(editor, GWL_STYLE);
    EXPECT_NE(popup & WS_POPUP, 0);
    // What effEditOpen does with the editor's own window.
    EXPECT_EQ(layer.SetParent(editor, host), nullptr);  // it was top-level
    // The mask clears the top two bits, WS_POPUP (0x80000000) and WS_CHILD (0x40000000), and the
    // child bit is then set again. SetParent leaves both styles as they were, so this step has to
    // be done separately.
    layer.SetWindowLongA(editor, GWL_STYLE, (layer.GetWindowLongA(editor, GWL_STYLE) & 0x3FFFFFFF) | WS_CHILD);
    // SWP_NOSIZE makes the two zero sizes count for nothing. The zero position does count and, now
    // that the window is a child, means the host's client origin.
    EXPECT_TRUE(layer.SetWindowPos(editor, HWND_TOP, 0, 0, 0, 0,
                                   SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER));
    const long style = layer.GetWindowLongA(editor, GWL_STYLE);
    EXPECT_NE(style & WS_CHILD, 0);
    EXPECT_EQ(style & WS_POPUP, 0);
    EXPECT_EQ(static_cast<HWND>(layer.GetParent(editor)), host);
    HALCYR::WindowRect hostRect, editorRect;
    ASSERT_TRUE(layer.GetWindowRect(host, &hostRect));
    ASSERT_TRUE(layer.GetWindowRect(editor, &editorRect));
    // The host has no border, so its client origin is its outer corner and the two rectangles must
    // start at the same point.
    EXPECT_EQ(editorRect.left, hostRect.left);
    EXPECT_EQ(editorRect.top, hostRect.top);
    EXPECT_EQ(editorRect.Width(), 120);
    EXPECT_EQ(editorRect.Height(), 80);
    EXPECT_NE(IsWindowVisible(editor), 0);
    EXPECT_EQ(layer.GetParent(host), nullptr);
    // Moved again, it names its old parent.
    HWND other = Make(0, 0, 50, 50);
    EXPECT_EQ(static_cast<HWND>(layer.SetParent(editor, other)), host);
}

TEST_F(Windows, ClassNamesAreCutToTheBufferAndMetricsAreTheSystems)
{
    HWND w = Make(0, 0, 10, 10);
    char name[32];
    // The answer is the length without the closing null.
    EXPECT_EQ(layer.GetClassNameA(w, name, 32), 15);
    EXPECT_STREQ(name, "TorvoTestWindow");
    // Filled beforehand, so the closing null can only come from the call: four letters and the
    // null fill the five bytes.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    layer.GetClassNameA(w, small, 5);
    EXPECT_STREQ(small, "Torv");
    EXPECT_EQ(layer.GetSystemMetrics(SM_CYDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME));
    EXPECT_GT(layer.GetSystemMetrics(SM_CYDLGFRAME), 0);
}

TEST_F(Windows, TheRaiseWalkStopsWhereTheFramesSayOnRealWindows)
{
    const int twice = 2 * GetSystemMetrics(SM_CYDLGFRAME);
    struct Row {
        const char* what;
        int frameExtraWidth, frameExtraHeight;
        const wchar_t* frameClass;
        bool frameRaised;
    };
    // The editor is 200 by 100 in each row, and the extras are what the window around it has
    // beyond that. A raised row expects the walk to stop at that window, the other one at the
    // editor itself.
    const Row rows[] = {
        {"a frame two dialog borders wider and 8 px taller", twice, 8, L"TorvoTestWindow", true},
        {"a frame 150 px wider", 150, 8, L"TorvoTestWindow", false},
        {"an MDI client of any size", 400, 300, L"mdiclient", true},
        {"a frame 10 px larger each way, then the desktop", 10, 10, L"TorvoTestWindow", true},
    };
    for (const Row& row : rows) {
        HWND frame = Make(50, 50, 200 + row.frameExtraWidth, 100 + row.frameExtraHeight);
        // The wstring makes this a comparison of the text, not of two pointers. The MDI row has
        // three levels, frame, MDI client and editor, with the client as large as the frame, so
        // its class name must be what stops the walk there.
        HWND inner = row.frameClass == std::wstring(L"mdiclient") ? Make(0, 0, 200 + row.frameExtraWidth,
                                                                         100 + row.frameExtraHeight, frame, row.frameClass)
                                                                  : frame;
        HWND editor = Make(0, 0, 200, 100, inner);
        const WindowHandle expected = row.frameRaised ? inner : editor;
        EXPECT_EQ(HALCYR::FindWindowToRaise(layer, editor), expected) << row.what;
    }
}

TEST_F(Windows, RaisingBringsTheHostFrameAboveAnotherTopLevelWindow)
{
    const int twice = 2 * GetSystemMetrics(SM_CYDLGFRAME);
    HWND frame = Make(60, 60, 200 + twice, 108);
    HWND editor = Make(0, 0, 200, 100, frame);
    // Covers the area from (40, 40) to (440, 340), and the cover is made last.
    HWND cover = Make(40, 40, 400, 300);
    SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // GW_HWNDNEXT steps down the stacking order, so finding b on the way from a means that a lies
    // above it.
    auto above = [](HWND a, HWND b) {
        for (HWND w = GetWindow(a, GW_HWNDNEXT); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
            if (w == b)
                return true;
        return false;
    };
    // Without this start the final check could pass with nothing raised, so a failure here ends
    // the test.
    ASSERT_TRUE(above(cover, frame));
    // The call gets the editor, not the frame, and has to find the frame by itself.
    HALCYR::RaiseHostFrame(layer, editor);
    EXPECT_TRUE(above(frame, cover));
}

}  // namespace
