/*
 * Forwards each window operation to the global Win32 function of the same name. The leading :: is
 * what reaches that function; without it the call would resolve to the member itself and recurse.
 * The layer holds no state, so one shared instance, built on first use, serves every caller.
 */
#include "Win32WindowLayer.h"

namespace HALCYR {

namespace {
HWND ToHwnd(WindowHandle handle) { return static_cast<HWND>(handle); }
}  // namespace

WindowHandle Win32WindowLayer::SetParent(WindowHandle child, WindowHandle newParent)
{
    HWND old = ::SetParent(ToHwnd(child), ToHwnd(newParent));
    // Win32 also answers null on failure, so a caller cannot tell a failed call from a window that
    // was top-level.
    return old == ::GetDesktopWindow() ? nullptr : old;
}

long Win32WindowLayer::GetWindowLongA(WindowHandle window, int index) { return ::GetWindowLongA(ToHwnd(window), index); }

long Win32WindowLayer::SetWindowLongA(WindowHandle window, int index, long value)
{
    return ::SetWindowLongA(ToHwnd(window), index, value);
}

bool Win32WindowLayer::SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int cx, int cy,
                                    unsigned flags)
{
    return ::SetWindowPos(ToHwnd(window), ToHwnd(insertAfter), x, y, cx, cy, flags) != 0;
}

WindowHandle Win32WindowLayer::GetParent(WindowHandle window) { return ::GetParent(ToHwnd(window)); }

int Win32WindowLayer::GetClassNameA(WindowHandle window, char* buffer, int size)
{
    return ::GetClassNameA(ToHwnd(window), buffer, size);
}

bool Win32WindowLayer::GetWindowRect(WindowHandle window, WindowRect* rect)
{
    // Zeroed because the copy below runs even when the call fails.
    RECT r{};
    const bool ok = ::GetWindowRect(ToHwnd(window), &r) != 0;
    if (rect != nullptr)
        *rect = WindowRect{r.left, r.top, r.right, r.bottom};
    return ok;
}

int Win32WindowLayer::GetSystemMetrics(int index) { return ::GetSystemMetrics(index); }

Win32WindowLayer& PlatformWin32WindowLayer()
{
    static Win32WindowLayer layer;
    return layer;
}

}  // namespace HALCYR
