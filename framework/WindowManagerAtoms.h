// The window-manager atoms JUCE's X11 code takes for granted (Linux only).
//
// When JUCE connects to the X server it looks WM_PROTOCOLS, WM_TAKE_FOCUS, WM_DELETE_WINDOW,
// WM_STATE and _NET_WM_WINDOW_TYPE up only if they already exist, keeps the answers, and then
// names them in requests without looking at them again: every window it makes (an editor, a
// popup menu, a box, a file dialog) gets a WM_PROTOCOLS property listing the two protocols, and
// every Component::isShowing, every move and every resize reads the window's WM_STATE. Window
// managers create these atoms; on a server where none did (a bare Xvfb, a kiosk or remote
// session) JUCE holds atom 0 for them and each of those requests fails with BadAtom, which
// ends a host whose X error handler does not trap it (Xlib's default handler, GTK 2's).
#pragma once

namespace HALCYR {

// Message thread, once JUCE has its connection and before its first window. Creates on the
// server, through JUCE's own connection (so they live at least as long as it does), the atoms
// above that JUCE found missing, and puts them where JUCE keeps them. Does nothing without a
// connection or when JUCE already has them all. Touches no X error handler.
void CreateWindowManagerAtoms();

}  // namespace HALCYR
