// The window layer on Windows: each operation is the Win32 call of the same name, with the
// handles passed through as HWNDs, and Win32's own rules: GetParent answers the owner of an
// owned top-level window (a host's plug-in frame owned by its main window, say). Only
// SetParent's answer is mapped: the desktop, which Win32 names as a top-level window's old
// parent, is answered as null, as the layer's interface says.
#pragma once

#include "WindowLayer.h"

namespace HALCYR {

class Win32WindowLayer : public IWindowLayer {
public:
    WindowHandle SetParent(WindowHandle child, WindowHandle newParent) override;
    long GetWindowLongA(WindowHandle window, int index) override;
    long SetWindowLongA(WindowHandle window, int index, long value) override;
    bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int cx, int cy,
                      unsigned flags) override;
    WindowHandle GetParent(WindowHandle window) override;
    int GetClassNameA(WindowHandle window, char* buffer, int size) override;
    bool GetWindowRect(WindowHandle window, WindowRect* rect) override;
    int GetSystemMetrics(int index) override;
};

Win32WindowLayer& PlatformWin32WindowLayer();

}  // namespace HALCYR
