// The headless host's editor side: a plain top-level window that carries a plug-in's editor,
// as a DAW's plug-in window does: an X11 window on Linux (EditorHost.cpp), a Win32 window on
// Windows (EditorHostWin32.cpp). It opens the editor in it with effEditOpen, sends effEditIdle
// at about 60 Hz while idling (on Windows it also pumps the thread's messages, as a Windows host's
// UI thread does, which is what drives JUCE there), clicks and drags at given points (XTest;
// SendInput), saves a screenshot of itself as a PNG, and closes the editor. Nothing here is
// touched, and no X connection opened, unless a test or the torvo-host command asks for an
// editor.
//
// Like every real host, the X11 one installs its own X error handler (the plug-in's JUCE
// installs none, and Xlib's default handler ends the process on the first error) and counts
// what it sees, from its own connection and from the plug-in's.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessHost.h"

struct _XDisplay;

namespace torvohost {

#if !defined(_WIN32)
// One X error the process saw. `hostConnection`: raised by the host's own requests.
struct XErrorSeen {
    int errorCode;
    int requestCode;
    int minorCode;
    unsigned long resource;
    bool hostConnection;
};

// Sets Xlib up for threads (before any connection: the plug-in's JUCE talks to the server from
// its own thread) and installs the counting error handler. Once per process; later calls do
// nothing. Every EditorWindow calls it first.
void InstallXErrorHandler();
std::vector<XErrorSeen> XErrorsSeen();
void ClearXErrors();
// Whether the process-wide handler is still the host's (no plug-in replaced it for good).
bool HostXErrorHandlerInPlace();
// "BadAtom" and the like, for messages.
std::string XErrorName(int errorCode);
#endif

struct ChildWindow {
    unsigned long id;
    int x, y, width, height;
    bool viewable;
};

class EditorWindow {
public:
    // Opens the host's connection to the X server named by DISPLAY, creates a top-level window
    // of the size effEditGetRect answers at (x, y) on the screen, maps it, and opens the editor
    // in it. Null with `error` set without a display or an editor. The window must go before
    // the plug-in does.
    static std::unique_ptr<EditorWindow> Open(LoadedPlugin& plugin, std::string* error = nullptr, int x = 37,
                                              int y = 53);
    // effEditClose while the plug-in is still open, then the window and the connection go.
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    void OpenEditor();   // effEditOpen with the window again
    void CloseEditor();  // effEditClose

    // A host that idles: effEditIdle at about 60 Hz for `duration`, its own events handled.
    void Idle(std::chrono::milliseconds duration);
    // Idles until `condition` holds or `timeout` passed; answers the condition's last value.
    bool IdleUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    // XTest input at points in the window's own coordinates; each ends with the events sent.
    void Click(int x, int y);
    void Drag(int fromX, int fromY, int toX, int toY, int steps = 10);
    // Presses and releases the key of an X keysym (XK_a, ...; a virtual-key code on Windows),
    // wherever the focus is.
    void TypeKey(unsigned long keysym);

    bool SaveScreenshot(const std::string& path, std::string* error = nullptr);

    unsigned long Window() const { return window; }
    int Width() const { return width; }
    int Height() const { return height; }
    // The window's children, bottom to top of the stacking order.
    std::vector<ChildWindow> Children() const;
    // The host's own connection, for a test's further questions to the server (null on
    // Windows).
    _XDisplay* Connection() const { return display; }

private:
    EditorWindow(LoadedPlugin& plugin, _XDisplay* display);
    void HandleOwnEvents();
    void ToRoot(int x, int y, int* rootX, int* rootY) const;

    LoadedPlugin& plugin;
    _XDisplay* display = nullptr;
    unsigned long window = 0;
    int width = 0;
    int height = 0;
};

}  // namespace torvohost
