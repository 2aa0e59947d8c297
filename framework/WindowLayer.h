// The few window-manager operations the editor embedding needs, named and shaped after the
// Win32 calls they stand for, so the embedding reads the same on every platform. One
// implementation per window system (X11 for real use on Linux) and an in-memory fake for
// tests; the layer in use is replaceable.
//
// Every operation runs on JUCE's message thread: it works on the connection (or thread
// state) the editor's own native window belongs to.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>  // the constants below are the system's own there
#endif

namespace HALCYR {

// A native window: an HWND on Windows, an X11 window id (XID) on Linux. Null is "no window".
using WindowHandle = void*;

struct WindowRect {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
    long Width() const { return right - left; }
    long Height() const { return bottom - top; }
};

#if !defined(_WIN32)
// The values Win32 gives these names.
constexpr int GWL_STYLE = -16;
constexpr long WS_POPUP = static_cast<long>(0x80000000u);
constexpr long WS_CHILD = 0x40000000;
constexpr long WS_VISIBLE = 0x10000000;
const WindowHandle HWND_TOP = nullptr;
constexpr unsigned SWP_NOSIZE = 0x0001;
constexpr unsigned SWP_NOMOVE = 0x0002;
constexpr unsigned SWP_NOZORDER = 0x0004;
constexpr unsigned SWP_NOACTIVATE = 0x0010;
constexpr unsigned SWP_SHOWWINDOW = 0x0040;
constexpr unsigned SWP_HIDEWINDOW = 0x0080;
constexpr unsigned SWP_NOOWNERZORDER = 0x0200;
constexpr int SM_CYDLGFRAME = 8;
#endif

class IWindowLayer {
public:
    virtual ~IWindowLayer() = default;

    // Makes `child` a child of `newParent` (null: a top-level window) and answers the old
    // parent (null when it was top-level or the call failed).
    virtual WindowHandle SetParent(WindowHandle child, WindowHandle newParent) = 0;
    // GWL_STYLE only; other indexes answer 0.
    virtual long GetWindowLongA(WindowHandle window, int index) = 0;
    // GWL_STYLE only; answers the previous value.
    virtual long SetWindowLongA(WindowHandle window, int index, long value) = 0;
    // insertAfter: HWND_TOP only (raise above the siblings); flags: the SWP_ values above.
    virtual bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int cx, int cy,
                              unsigned flags) = 0;
    // The parent window; null for a top-level window (whose parent is the desktop).
    virtual WindowHandle GetParent(WindowHandle window) = 0;
    // Copies at most size - 1 characters of the class name and a NUL; answers the count copied.
    virtual int GetClassNameA(WindowHandle window, char* buffer, int size) = 0;
    // The outer rectangle in screen coordinates.
    virtual bool GetWindowRect(WindowHandle window, WindowRect* rect) = 0;
    virtual int GetSystemMetrics(int index) = 0;
};

// The layer the editor embedding uses: the platform's own unless a test replaced it.
IWindowLayer& WindowLayer();

// Tests: use `layer` (not owned) from now on; null returns to the platform's layer. Call it
// while no editor is open.
void SetWindowLayer(IWindowLayer* layer);

}  // namespace HALCYR
