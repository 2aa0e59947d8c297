/*
 * Turns the Win32-shaped operations into Xlib requests on the connection that the getter answers,
 * asked for again on each use. Handles are X11 window ids cast to and from pointers, so id 0 and a
 * null handle are the same. Queries wait for the server's reply, while changes are only queued,
 * which is why the operations that change a window end in a flush. A parent equal to the root
 * window is treated as no parent.
 */
#include "X11WindowLayer.h"

// JUCE's X11 declarations, for the connection its windows live on.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

namespace HALCYR {

namespace {

::Window ToX(WindowHandle handle) { return static_cast<::Window>(reinterpret_cast<uintptr_t>(handle)); }
WindowHandle FromX(::Window window) { return reinterpret_cast<WindowHandle>(static_cast<uintptr_t>(window)); }

// The parent and root of `window`; false when X11 does not know the window.
bool QueryParent(Display* d, ::Window window, ::Window* parent, ::Window* root)
{
    ::Window* children = nullptr;
    unsigned count = 0;
    // Xlib allocates the child list whether or not it is wanted, so it has to be freed here; it
    // stays null for a window without children.
    if (XQueryTree(d, window, root, parent, &children, &count) == 0)
        return false;
    if (children != nullptr)
        XFree(children);
    return true;
}

bool SpeaksXEmbed(Display* d, ::Window window)
{
    // True asks for the atom only if it already exists. If no client has ever created it, no
    // window can carry the property, and the round trip for the property is saved.
    const Atom info = XInternAtom(d, "_XEMBED_INFO", True);
    if (info == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(d, window, info, 0, 2, False, AnyPropertyType, &type, &format, &items,
                                          &after, &data);
    if (data != nullptr)
        XFree(data);
    // Success alone is not enough: Xlib also reports it for a missing property, with the type left
    // at None. Only the property's presence counts, its contents are not read.
    return status == Success && type != None;
}

// XEMBED_EMBEDDED_NOTIFY: data1 is the embedder's window, data2 the protocol version (0).
void SendEmbeddedNotice(Display* d, ::Window window, ::Window embedder)
{
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "_XEMBED", False);
    // Format 32 means the payload is passed as longs in data.l, even where a long has 64 bits.
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    // The XEmbed message code; 0 is the embedded notice. The slot after it, the detail, is unused
    // for this message.
    event.xclient.data.l[1] = 0;
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = static_cast<long>(embedder);
    event.xclient.data.l[4] = 0;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent(d, window, False, NoEventMask, &event);
}

}  // namespace

X11WindowLayer::X11WindowLayer(std::function<_XDisplay*()> displayGetter) : display(std::move(displayGetter)) {}

WindowHandle X11WindowLayer::SetParent(WindowHandle child, WindowHandle newParent)
{
    Display* d = display();
    if (d == nullptr || child == nullptr)
        return nullptr;
    const ::Window window = ToX(child);
    ::Window oldParent = 0;
    ::Window root = 0;
    if (!QueryParent(d, window, &oldParent, &root))
        return nullptr;
    // Read before the reparenting, since x and y are relative to the old parent. The same numbers
    // are then used in the new one: a window at (10, 20) stays at (10, 20) inside its new parent,
    // so its place on the screen may change.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, window, &attributes) == 0)
        return nullptr;
    const ::Window target = newParent != nullptr ? ToX(newParent) : root;
    XReparentWindow(d, window, target, attributes.x, attributes.y);
    // Sent after the reparent request on the same connection, so the server has already moved the
    // window when the notice is handled.
    if (target != root && SpeaksXEmbed(d, window))
        SendEmbeddedNotice(d, window, target);
    XFlush(d);
    return oldParent == root ? nullptr : FromX(oldParent);
}

long X11WindowLayer::GetWindowLongA(WindowHandle window, int index)
{
    Display* d = display();
    if (d == nullptr || window == nullptr || index != GWL_STYLE)
        return 0;
    ::Window parent = 0;
    ::Window root = 0;
    XWindowAttributes attributes;
    if (!QueryParent(d, ToX(window), &parent, &root) || XGetWindowAttributes(d, ToX(window), &attributes) == 0)
        return 0;
    long style = parent == root ? WS_POPUP : WS_CHILD;
    // A mapped window with an unmapped ancestor is IsUnviewable and still counts as visible, as
    // the Win32 style bit does. A mapped child answers 0x50000000.
    if (attributes.map_state != IsUnmapped)
        style |= WS_VISIBLE;
    return style;
}

long X11WindowLayer::SetWindowLongA(WindowHandle window, int index, long value)
{
    const long previous = GetWindowLongA(window, index);
    Display* d = display();
    if (d == nullptr || window == nullptr || index != GWL_STYLE)
        return previous;
    // Only a difference in this bit causes a request, so writing back the style just read does
    // nothing.
    if ((value & WS_VISIBLE) != (previous & WS_VISIBLE)) {
        if ((value & WS_VISIBLE) != 0)
            XMapWindow(d, ToX(window));
        else
            XUnmapWindow(d, ToX(window));
        XFlush(d);
    }
    return previous;
}

bool X11WindowLayer::SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int cx, int cy,
                                  unsigned flags)
{
    Display* d = display();
    if (d == nullptr || window == nullptr)
        return false;
    const ::Window w = ToX(window);
    const bool move = (flags & SWP_NOMOVE) == 0;
    const bool size = (flags & SWP_NOSIZE) == 0;
    // X11 refuses windows of zero size; Win32 keeps them as empty rectangles.
    const unsigned width = static_cast<unsigned>(std::max(1, cx));
    // Clamping comes before the cast, as a negative size would turn into a huge unsigned one: -5
    // becomes 1.
    const unsigned height = static_cast<unsigned>(std::max(1, cy));
    if (move && size)
        XMoveResizeWindow(d, w, x, y, width, height);
    else if (move)
        XMoveWindow(d, w, x, y);
    else if (size)
        XResizeWindow(d, w, width, height);

    // HWND_TOP is null here, so a null insertAfter raises too unless SWP_NOZORDER is set. Flags
    // 0x3 (no size, no move) with HWND_TOP therefore only raise the window.
    const bool raise = (flags & SWP_NOZORDER) == 0 && insertAfter == HWND_TOP;
    // Show is tested first and wins when both the show and hide flags are given.
    if ((flags & SWP_SHOWWINDOW) != 0) {
        if (raise)
            XMapRaised(d, w);
        else
            XMapWindow(d, w);
    } else {
        if (raise)
            XRaiseWindow(d, w);
        if ((flags & SWP_HIDEWINDOW) != 0)
            XUnmapWindow(d, w);
    }
    XFlush(d);
    // True means the requests were sent, not that the server accepted them; errors come back
    // later.
    return true;
}

WindowHandle X11WindowLayer::GetParent(WindowHandle window)
{
    Display* d = display();
    if (d == nullptr || window == nullptr)
        return nullptr;
    ::Window parent = 0;
    ::Window root = 0;
    if (!QueryParent(d, ToX(window), &parent, &root) || parent == root)
        return nullptr;
    return FromX(parent);
}

int X11WindowLayer::GetClassNameA(WindowHandle window, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = '\0';
    Display* d = display();
    if (d == nullptr || window == nullptr)
        return 0;
    XClassHint hint{};
    if (XGetClassHint(d, ToX(window), &hint) == 0)
        return 0;
    int copied = 0;
    if (hint.res_class != nullptr) {
        // One byte is kept for the NUL: "Editor" with size 4 gives "Edi" and answers 3.
        copied = static_cast<int>(std::min<size_t>(std::strlen(hint.res_class), static_cast<size_t>(size - 1)));
        std::memcpy(buffer, hint.res_class, static_cast<size_t>(copied));
        buffer[copied] = '\0';
    }
    // Xlib allocates both strings, so the name is freed as well although only the class is used.
    if (hint.res_name != nullptr)
        XFree(hint.res_name);
    if (hint.res_class != nullptr)
        XFree(hint.res_class);
    return copied;
}

bool X11WindowLayer::GetWindowRect(WindowHandle window, WindowRect* rect)
{
    if (rect == nullptr)
        return false;
    *rect = WindowRect{};
    Display* d = display();
    if (d == nullptr || window == nullptr)
        return false;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, ToX(window), &attributes) == 0)
        return false;
    int rootX = 0;
    int rootY = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(d, ToX(window), attributes.root, 0, 0, &rootX, &rootY, &child))
        return false;
    // The translated origin lies inside the border, so the border is subtracted once at the left
    // and top and added twice to the size. Origin x 102, border 2 and width 300 give left 100 and
    // right 404.
    const int border = attributes.border_width;
    rect->left = rootX - border;
    rect->top = rootY - border;
    rect->right = rect->left + attributes.width + 2 * border;
    rect->bottom = rect->top + attributes.height + 2 * border;
    return true;
}

int X11WindowLayer::GetSystemMetrics(int index) { return index == SM_CYDLGFRAME ? dialogFrame : 0; }

X11WindowLayer& JuceX11WindowLayer()
{
    static X11WindowLayer layer([]() -> _XDisplay* {
        // Asking must not start JUCE's window system, so before it exists or after it is gone the
        // getter answers null and the operations fail quietly.
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        return system != nullptr ? system->getDisplay() : nullptr;
    });
    return layer;
}

}  // namespace HALCYR
