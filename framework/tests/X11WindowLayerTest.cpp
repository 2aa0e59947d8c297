// The window layer on a real X server: what each Win32-shaped call does to X11 windows.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "EditorWrapper.h"
#include "X11WindowLayer.h"

namespace {

using HALCYR::WindowHandle;

// An X window id is an integer, not an address. It goes through uintptr_t to get the width of a
// pointer, and the handle must not be dereferenced.
WindowHandle H(::Window w) { return reinterpret_cast<WindowHandle>(static_cast<uintptr_t>(w)); }

// Each test makes its windows over one connection and hands the same connection to the layer, so
// the requests of both reach the server in the order they were issued.
class X11Layer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X server (scripts/test.sh starts Xvfb)";
        // A busy server refuses a connect now and then (EAGAIN); a moment later it accepts.
        for (int attempt = 0; attempt < 20 && display == nullptr; ++attempt) {
            // Up to 20 tries with a 5 ms pause after each failed one, so about 100 ms of waiting
            // before the assertion below gives up.
            display = XOpenDisplay(nullptr);
            if (display == nullptr)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_NE(display, nullptr);
        root = DefaultRootWindow(display);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp failed, so there may be no connection to clean
        // up.
        if (display == nullptr)
            return;
        // Newest first, so that children go before their parents. Destroying a parent also
        // destroys its children, and a later XDestroyWindow on one of them would raise a BadWindow
        // error, which ends the process under Xlib's default handler.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            XDestroyWindow(display, *it);
        XCloseDisplay(display);
    }

    ::Window Make(::Window parent, int x, int y, unsigned width, unsigned height, const char* className = nullptr,
                  unsigned border = 0)
    {
        ::Window w = XCreateSimpleWindow(display, parent, x, y, width, height, border, 0, 0);
        if (className != nullptr) {
            XClassHint hint;
            hint.res_name = const_cast<char*>("torvo-test");
            // XSetClassHint takes non-const pointers but only reads the strings, so casting the
            // const away is harmless.
            hint.res_class = const_cast<char*>(className);
            XSetClassHint(display, w, &hint);
        }
        made.push_back(w);
        // Waits until the server has handled the creation, so an error from it surfaces here and
        // not in a later call.
        XSync(display, False);
        return w;
    }
    ::Window ParentOf(::Window w)
    {
        ::Window r = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        XQueryTree(display, w, &r, &parent, &children, &n);
        if (children != nullptr)
            XFree(children);
        return parent;
    }
    std::vector<::Window> ChildrenOf(::Window w)
    {
        ::Window r = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        XQueryTree(display, w, &r, &parent, &children, &n);
        // A window without children gives a null pointer and a count of 0, which makes an empty
        // range. The copy has to come before XFree.
        std::vector<::Window> out(children, children + n);  // bottom to top
        if (children != nullptr)
            XFree(children);
        return out;
    }
    XWindowAttributes Attributes(::Window w)
    {
        XWindowAttributes a{};
        XGetWindowAttributes(display, w, &a);
        return a;
    }

    Display* display = nullptr;
    ::Window root = 0;
    std::vector<::Window> made;
    // The lambda reads the member each time it is called. The layer is built while display is
    // still null and sees the connection once SetUp has opened it.
    HALCYR::X11WindowLayer layer{[this] { return display; }};
};

TEST_F(X11Layer, ParentsStopAtTheRootWindow)
{
    ::Window top = Make(root, 10, 10, 300, 200);
    ::Window child = Make(top, 5, 5, 100, 100);
    EXPECT_EQ(layer.GetParent(H(child)), H(top));
    // Its X11 parent is the root window, which the layer reports as no parent, the Win32 answer
    // for a top-level window.
    EXPECT_EQ(layer.GetParent(H(top)), nullptr);
    EXPECT_EQ(layer.GetParent(nullptr), nullptr);
}

TEST_F(X11Layer, StyleComesFromTheParentAndTheMapState)
{
    ::Window top = Make(root, 10, 10, 300, 200);
    ::Window child = Make(top, 5, 5, 100, 100);
    // Neither window is mapped yet, so WS_VISIBLE is missing from both answers.
    EXPECT_EQ(layer.GetWindowLongA(H(top), HALCYR::GWL_STYLE), HALCYR::WS_POPUP);
    EXPECT_EQ(layer.GetWindowLongA(H(child), HALCYR::GWL_STYLE), HALCYR::WS_CHILD);
    EXPECT_EQ(layer.GetWindowLongA(H(child), -20), 0);  // GWL_EXSTYLE: nothing X11 has

    XMapWindow(display, child);
    XSync(display, False);
    EXPECT_EQ(layer.GetWindowLongA(H(child), HALCYR::GWL_STYLE), HALCYR::WS_CHILD | HALCYR::WS_VISIBLE);

    // Child and popup bits have nothing to write; WS_VISIBLE maps and unmaps.
    EXPECT_EQ(layer.SetWindowLongA(H(child), HALCYR::GWL_STYLE, HALCYR::WS_POPUP), HALCYR::WS_CHILD | HALCYR::WS_VISIBLE);
    // The call returned the old style. The new one lacks WS_VISIBLE, so the window is unmapped,
    // while WS_POPUP does not detach it from its parent.
    EXPECT_EQ(Attributes(child).map_state, IsUnmapped);
    EXPECT_EQ(ParentOf(child), top);
    layer.SetWindowLongA(H(child), HALCYR::GWL_STYLE, HALCYR::WS_CHILD | HALCYR::WS_VISIBLE);
    // Compared with IsUnmapped and not IsViewable: top was never mapped, so a mapped child is only
    // IsUnviewable.
    EXPECT_NE(Attributes(child).map_state, IsUnmapped);
}

TEST_F(X11Layer, SetParentReparentsAndKeepsThePosition)
{
    ::Window host = Make(root, 40, 30, 300, 200);
    ::Window other = Make(root, 400, 30, 300, 200);
    ::Window editor = Make(root, 7, 9, 100, 80);
    EXPECT_EQ(layer.SetParent(H(editor), H(host)), nullptr);  // it was top-level
    EXPECT_EQ(ParentOf(editor), host);
    // The coordinates stay the same but now count from the new parent: (7, 9) inside a host at
    // (40, 30) is (47, 39) on the screen.
    EXPECT_EQ(Attributes(editor).x, 7);
    EXPECT_EQ(Attributes(editor).y, 9);
    EXPECT_EQ(layer.SetParent(H(editor), H(other)), H(host));
    EXPECT_EQ(ParentOf(editor), other);
    // A null parent means the root window; the return value is again the parent before the call.
    EXPECT_EQ(layer.SetParent(H(editor), nullptr), H(other));
    EXPECT_EQ(ParentOf(editor), root);
}

// An XEmbed client learns its embedder from the "embedded" notice; others get no message.
TEST_F(X11Layer, SetParentTellsAnXEmbedClientItsEmbedder)
{
    const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
    const Atom xembed = XInternAtom(display, "_XEMBED", False);
    ::Window host = Make(root, 40, 30, 300, 200);
    ::Window client = Make(root, 0, 0, 100, 80);
    ::Window plain = Make(root, 0, 0, 100, 80);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits. In XEmbed the
    // two items are the version and the flags.
    const long version[2] = {0, 1};
    XChangeProperty(display, client, info, info, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(version),
                    2);
    XSync(display, False);

    layer.SetParent(H(client), H(host));
    layer.SetParent(H(plain), H(host));
    XSync(display, False);

    XEvent event;
    // Takes the message out of the queue without waiting, which is why XSync comes first. As it is
    // removed, the repeated check below shows that just one was sent.
    ASSERT_TRUE(XCheckTypedWindowEvent(display, client, ClientMessage, &event));
    EXPECT_EQ(event.xclient.message_type, xembed);
    EXPECT_EQ(event.xclient.format, 32);
    EXPECT_EQ(event.xclient.data.l[1], 0);  // XEMBED_EMBEDDED_NOTIFY
    // The embedded notice carries the embedder's window in the fourth long of its data.
    EXPECT_EQ(static_cast<::Window>(event.xclient.data.l[3]), host);
    EXPECT_FALSE(XCheckTypedWindowEvent(display, client, ClientMessage, &event));
    EXPECT_FALSE(XCheckTypedWindowEvent(display, plain, ClientMessage, &event));

    // Back to the root: nothing to embed in.
    layer.SetParent(H(client), nullptr);
    XSync(display, False);
    EXPECT_FALSE(XCheckTypedWindowEvent(display, client, ClientMessage, &event));
}

TEST_F(X11Layer, SetWindowPosMovesSizesShowsAndRaises)
{
    ::Window host = Make(root, 40, 30, 300, 200);
    ::Window below = Make(host, 50, 50, 60, 40);
    ::Window above = Make(host, 0, 0, 60, 40);
    // A new window is stacked above its siblings, so the creation order is also the order from
    // bottom to top.
    ASSERT_EQ(ChildrenOf(host), (std::vector<::Window>{below, above}));

    // As effEditOpen places the editor: to (0, 0), size kept, shown on top.
    layer.SetWindowPos(H(below), HALCYR::HWND_TOP, 0, 0, 0, 0,
                       HALCYR::SWP_NOSIZE | HALCYR::SWP_NOACTIVATE | HALCYR::SWP_SHOWWINDOW |
                           HALCYR::SWP_NOOWNERZORDER);
    XWindowAttributes a = Attributes(below);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 60);
    EXPECT_EQ(a.height, 40);
    EXPECT_NE(a.map_state, IsUnmapped);
    EXPECT_EQ(ChildrenOf(host), (std::vector<::Window>{above, below}));

    // As the raise walk does: to the top only.
    layer.SetWindowPos(H(above), HALCYR::HWND_TOP, 0, 0, 0, 0, HALCYR::SWP_NOMOVE | HALCYR::SWP_NOSIZE);
    EXPECT_EQ(ChildrenOf(host), (std::vector<::Window>{below, above}));
    // This window was never mapped, and raising it without SWP_SHOWWINDOW leaves it so.
    EXPECT_EQ(Attributes(above).map_state, IsUnmapped);

    // Size without moving, the stacking order untouched.
    layer.SetWindowPos(H(below), HALCYR::HWND_TOP, 99, 99, 120, 70, HALCYR::SWP_NOMOVE | HALCYR::SWP_NOZORDER);
    // The position (99, 99) is ignored because of SWP_NOMOVE, and HWND_TOP because of
    // SWP_NOZORDER.
    a = Attributes(below);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.width, 120);
    EXPECT_EQ(a.height, 70);
    EXPECT_EQ(ChildrenOf(host), (std::vector<::Window>{below, above}));

    layer.SetWindowPos(H(below), HALCYR::HWND_TOP, 0, 0, 0, 0,
                       HALCYR::SWP_NOMOVE | HALCYR::SWP_NOSIZE | HALCYR::SWP_NOZORDER | HALCYR::SWP_HIDEWINDOW);
    EXPECT_EQ(Attributes(below).map_state, IsUnmapped);
}

TEST_F(X11Layer, RectanglesAreOnTheScreenWithBorders)
{
    ::Window host = Make(root, 40, 30, 300, 200);
    ::Window inner = Make(host, 10, 20, 100, 80, nullptr, 2);
    HALCYR::WindowRect r;
    ASSERT_TRUE(layer.GetWindowRect(H(host), &r));
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.Width(), 300);
    EXPECT_EQ(r.Height(), 200);
    ASSERT_TRUE(layer.GetWindowRect(H(inner), &r));
    // Left is 40 + 10 and top 30 + 20. X11 places a window by the outer corner of its border, so
    // the border does not shift them, but it adds 2 on each side: 100 + 4 wide and 80 + 4 high.
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.Width(), 104);
    EXPECT_EQ(r.Height(), 84);
}

TEST_F(X11Layer, ClassNameIsTheClassOfWmClass)
{
    ::Window named = Make(root, 0, 0, 10, 10, "MDIClient");
    ::Window unnamed = Make(root, 0, 0, 10, 10);
    char buffer[32];
    EXPECT_EQ(layer.GetClassNameA(H(named), buffer, 32), 9);
    EXPECT_STREQ(buffer, "MDIClient");
    // Room for 5 characters holds 4 and the terminating null; the return value counts only the 4.
    EXPECT_EQ(layer.GetClassNameA(H(named), buffer, 5), 4);
    EXPECT_STREQ(buffer, "MDIC");
    EXPECT_EQ(layer.GetClassNameA(H(unnamed), buffer, 32), 0);
    // The buffer still held "MDIC", so this shows that a window without a class empties it.
    EXPECT_STREQ(buffer, "");
}

TEST_F(X11Layer, DialogFrameMetric)
{
    // The raise walk looks for a frame wider by twice this metric, so 3 makes the 6 pixels used in
    // the next test.
    EXPECT_EQ(layer.GetSystemMetrics(HALCYR::SM_CYDLGFRAME), 3);
    EXPECT_EQ(layer.GetSystemMetrics(0), 0);
}

// The raise walk on real windows: a host frame that hugs the editor with two dialog borders
// of width, and an MDI client found by its WM_CLASS.
TEST_F(X11Layer, RaiseWalkOnRealWindows)
{
    ::Window frame = Make(root, 50, 40, 206, 130, "TorvoFrame");
    ::Window host = Make(frame, 3, 25, 200, 100, "TorvoHost");
    ::Window editor = Make(host, 0, 0, 200, 100);
    // The host has the editor's size, so the walk climbs on. The frame is 206 - 200 = 6 wider, two
    // dialog borders, and only 30 taller, so it is the one.
    EXPECT_EQ(HALCYR::FindWindowToRaise(layer, H(editor)), H(frame));

    ::Window client = Make(root, 0, 0, 1000, 800, "mdiclient");
    ::Window child = Make(client, 10, 10, 220, 130);
    ::Window inner = Make(child, 0, 0, 200, 100);
    // The child is 20 wider and 30 taller, which hugs the editor without matching, so the walk
    // goes on to the client. That one is far larger, but its class name decides, in lower case
    // too.
    EXPECT_EQ(HALCYR::FindWindowToRaise(layer, H(inner)), H(client));

    ::Window big = Make(root, 0, 0, 600, 600);
    ::Window small = Make(big, 0, 0, 200, 100);
    // The parent is 400 wider, too large to be a frame around the editor, so the walk stops at the
    // editor itself.
    EXPECT_EQ(HALCYR::FindWindowToRaise(layer, H(small)), H(small));
}

TEST_F(X11Layer, NoDisplayFailsQuietly)
{
    HALCYR::X11WindowLayer none([] { return static_cast<Display*>(nullptr); });
    char buffer[8] = "x";
    // Starts with a width of 3 - 1 = 2, as the buffer starts with "x", so the checks below can
    // tell cleared results from untouched ones.
    HALCYR::WindowRect r{1, 2, 3, 4};
    // A window that does exist, so the missing display is the only reason for the calls to fail.
    const WindowHandle w = H(root);
    EXPECT_EQ(none.SetParent(w, w), nullptr);
    EXPECT_EQ(none.GetParent(w), nullptr);
    EXPECT_EQ(none.GetWindowLongA(w, HALCYR::GWL_STYLE), 0);
    EXPECT_FALSE(none.SetWindowPos(w, HALCYR::HWND_TOP, 0, 0, 0, 0, 0));
    EXPECT_EQ(none.GetClassNameA(w, buffer, 8), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(none.GetWindowRect(w, &r));
    EXPECT_EQ(r.Width(), 0);
}

}  // namespace
