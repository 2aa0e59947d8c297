// The window layer on X11. How each operation maps onto X11:
//
//   SetParent      XReparentWindow into the new parent (the root window for null), keeping
//                  the window's position; then, when the window speaks XEmbed (has an
//                  _XEMBED_INFO property, as JUCE's windows do) and the new parent is not the
//                  root, the XEmbed "embedded" notice naming the new parent, which is how an
//                  X11 client learns that it now lives inside another window (JUCE then
//                  measures its position relative to that parent, not to the screen).
//   GetParent      the parent from XQueryTree; the root window counts as "no parent", as the
//                  desktop does on Windows.
//   GetWindowLongA (GWL_STYLE) a style word made from what X11 has: WS_CHILD when the parent
//                  is not the root window, else WS_POPUP; WS_VISIBLE when the window is mapped.
//   SetWindowLongA (GWL_STYLE) X11 has no child or popup flag to write (a window is a child
//                  because of its parent, which SetParent sets), so those bits are accepted
//                  and ignored; a change of WS_VISIBLE maps or unmaps the window.
//   SetWindowPos   XMoveWindow / XResizeWindow / XMoveResizeWindow unless SWP_NOMOVE /
//                  SWP_NOSIZE; HWND_TOP without SWP_NOZORDER raises (XRaiseWindow, or
//                  XMapRaised together with SWP_SHOWWINDOW); SWP_SHOWWINDOW maps,
//                  SWP_HIDEWINDOW unmaps. SWP_NOACTIVATE and SWP_NOOWNERZORDER have no X11
//                  counterpart: X has no owner windows, and activating another client's
//                  window is the window manager's business, which sees the raise request.
//   GetClassNameA  the class part (res_class) of the window's WM_CLASS property.
//   GetWindowRect  the window attributes' size plus borders, at the window's origin
//                  translated to root coordinates.
//   GetSystemMetrics (SM_CYDLGFRAME) 3, the value Windows reports at 96 dpi: X11 has no
//                  dialog frame of its own, so a frame that happens to be 6 px wider than its
//                  content ends the raise walk as it would on Windows. Other metrics: 0.
//
// Every request is flushed at once. Failed requests are not trapped: like JUCE's own, their
// errors reach the host's X error handler, which the plug-in never replaces.
#pragma once

#include <functional>

#include "WindowLayer.h"

struct _XDisplay;

namespace HALCYR {

class X11WindowLayer : public IWindowLayer {
public:
    // `display` answers the connection to use at the time of each call (null: no display;
    // every operation then fails quietly).
    explicit X11WindowLayer(std::function<_XDisplay*()> display);

    WindowHandle SetParent(WindowHandle child, WindowHandle newParent) override;
    long GetWindowLongA(WindowHandle window, int index) override;
    long SetWindowLongA(WindowHandle window, int index, long value) override;
    bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int cx, int cy,
                      unsigned flags) override;
    WindowHandle GetParent(WindowHandle window) override;
    int GetClassNameA(WindowHandle window, char* buffer, int size) override;
    bool GetWindowRect(WindowHandle window, WindowRect* rect) override;
    int GetSystemMetrics(int index) override;

    static constexpr int dialogFrame = 3;

private:
    std::function<_XDisplay*()> display;
};

// The layer on JUCE's own X connection (the one its windows live on).
X11WindowLayer& JuceX11WindowLayer();

}  // namespace HALCYR
