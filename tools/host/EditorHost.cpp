/*
 * Shows a plug-in's editor in a plain X11 window and works it the way a host and its user would.
 * Open checks the plug-in, connects, waits until the window is visible and only then sends
 * effEditOpen. After that Idle is the heartbeat: it drains the host's events and sends
 * effEditIdle, and both IdleUntil and Drag run on it. Mouse and key input goes to the X server
 * through XTest, so it reaches the editor as real input. X errors from whichever connection end up
 * in one locked list, where hostDisplay tells the host's from the rest. On the way out the editor
 * closes before the window, and the window before the connection.
 */
#include "EditorHost.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace torvohost {

namespace {

// Guards errorsSeen, which the error handler fills on one thread while a test may read or clear it
// on another.
std::mutex errorLock;
std::vector<XErrorSeen> errorsSeen;
// Atomic because the handler compares against it on other threads. It holds one connection, the
// one opened last, so the host's errors can be told apart for one window at a time.
std::atomic<Display*> hostDisplay{nullptr};

// Called by Xlib on whichever thread read the error: the plug-in's GUI thread for its own
// requests. It must not call Xlib for the display in error.
int CountXError(Display* display, XErrorEvent* event)
{
    std::lock_guard<std::mutex> hold(errorLock);
    errorsSeen.push_back({event->error_code, event->request_code, event->minor_code, event->resourceid,
                          display == hostDisplay.load()});
    // Xlib ignores the value. What counts is that the handler returns, which lets the process go
    // on after the error.
    return 0;
}

Display* OpenDisplay()
{
    // A busy server refuses a connect now and then (EAGAIN); a moment later it accepts.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (Display* d = XOpenDisplay(nullptr))
            return d;
        // Without DISPLAY there is no server to wait for, so the retries are skipped. With it, the
        // 20 attempts sleep 100 ms in all before giving up.
        if (std::getenv("DISPLAY") == nullptr)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
}

// Counts the zero bits below a colour mask: 0xFF0000 gives 16, 0xFF00 gives 8 and 0xFF gives 0. A
// zero mask gives 0; without that check the loop would never end.
int ShiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

void InstallXErrorHandler()
{
    static std::once_flag once;
    // A second thread arriving here waits until the first has finished, so neither goes on to
    // connect before Xlib is ready for threads.
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(&CountXError);
    });
}

std::vector<XErrorSeen> XErrorsSeen()
{
    // The caller gets a copy made under the lock, so errors that come later do not change it.
    std::lock_guard<std::mutex> hold(errorLock);
    return errorsSeen;
}

void ClearXErrors()
{
    std::lock_guard<std::mutex> hold(errorLock);
    errorsSeen.clear();
}

bool HostXErrorHandlerInPlace()
{
    // Xlib tells the current handler only when a new one is set, so asking also puts the host's
    // handler back. After a false answer, a second call gives true unless the handler was replaced
    // again in between.
    XErrorHandler current = XSetErrorHandler(&CountXError);
    return current == &CountXError;
}

std::string XErrorName(int errorCode)
{
    // The position is the error code of the core X protocol, so the order must stay: 3 is
    // BadWindow, 17 is BadImplementation. Higher codes, which extensions use, come out as a plain
    // number such as "error 130".
    static const char* const names[] = {"Success",  "BadRequest", "BadValue",  "BadWindow",   "BadPixmap",
                                        "BadAtom",  "BadCursor",  "BadFont",   "BadMatch",    "BadDrawable",
                                        "BadAccess", "BadAlloc",  "BadColor",  "BadGC",       "BadIDChoice",
                                        "BadName",  "BadLength",  "BadImplementation"};
    if (errorCode >= 0 && errorCode < int(sizeof(names) / sizeof(names[0])))
        return names[errorCode];
    return "error " + std::to_string(errorCode);
}

EditorWindow::EditorWindow(LoadedPlugin& p, Display* d) : plugin(p), display(d) {}

std::unique_ptr<EditorWindow> EditorWindow::Open(LoadedPlugin& plugin, std::string* error, int x, int y)
{
    auto fail = [&](const std::string& why) {
        if (error != nullptr)
            *error = why;
        return std::unique_ptr<EditorWindow>();
    };
    InstallXErrorHandler();
    // Effect() is tested for null before its flags are read.
    if (plugin.Effect() == nullptr || (plugin.Effect()->flags & effFlagsHasEditor) == 0)
        return fail("the plug-in has no editor");
    // The plug-in sets this pointer to a rectangle of its own. Only the width and height are taken
    // from it, and the pointer is not kept.
    ERect* rect = nullptr;
    if (plugin.Dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr)
        return fail("effEditGetRect gave no rectangle");
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return fail("effEditGetRect gave an empty rectangle");

    Display* display = OpenDisplay();
    if (display == nullptr)
        return fail("cannot connect to the X server (is DISPLAY set?)");
    hostDisplay.store(display);
    // From here the object owns the connection, so the early return below also closes it through
    // the destructor.
    std::unique_ptr<EditorWindow> self(new EditorWindow(plugin, display));
    self->width = width;
    self->height = height;

    const int screen = DefaultScreen(display);
    self->window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, unsigned(width), unsigned(height),
                                       0, BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, self->window, "torvo-host");
    XClassHint hint;
    hint.res_name = const_cast<char*>("torvo-host");
    hint.res_class = const_cast<char*>("TorvoHost");
    XSetClassHint(display, self->window, &hint);
    // Placed where asked, also under a window manager.
    XSizeHints* size = XAllocSizeHints();
    size->flags = USPosition | USSize;
    size->x = x;
    size->y = y;
    size->width = width;
    size->height = height;
    XSetWMNormalHints(display, self->window, size);
    XFree(size);
    // Asks for the ConfigureNotify events from which HandleOwnEvents learns the size. It comes
    // before mapping, so a window manager's first resize is not missed.
    XSelectInput(display, self->window, StructureNotifyMask);
    XMapWindow(display, self->window);
    XFlush(display);
    // The window must exist on the screen before the plug-in is told to live in it.
    const bool mapped = self->IdleUntil(
        [&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(display, self->window, &a) != 0 && a.map_state == IsViewable;
        },
        std::chrono::milliseconds(3000));
    if (!mapped)
        return fail("the host window never appeared");
    self->OpenEditor();
    return self;
}

EditorWindow::~EditorWindow()
{
    if (display == nullptr)
        return;
    // If the effect is already gone there is nothing to send effEditClose to, and only the host's
    // side is taken down.
    if (plugin.Effect() != nullptr)
        CloseEditor();
    XDestroyWindow(display, window);
    // Waits until the server has handled the destroy request, so an error from it arrives while
    // hostDisplay still marks this connection as the host's.
    XSync(display, False);
    hostDisplay.store(nullptr);
    XCloseDisplay(display);
}

void EditorWindow::OpenEditor()
{
    // The window's id itself travels in the pointer argument; it is not the address of anything.
    plugin.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(window)));
}

// The host window stays, so OpenEditor can put the editor into it again.
void EditorWindow::CloseEditor() { plugin.Dispatch(effEditClose); }

void EditorWindow::HandleOwnEvents()
{
    // XNextEvent blocks on an empty queue, so it is called only while XPending reports something.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // A user or window manager may resize the window. The stored size must follow, because
        // SaveScreenshot reads that many pixels.
        if (event.type == ConfigureNotify && event.xconfigure.window == window) {
            width = event.xconfigure.width;
            height = event.xconfigure.height;
        }
    }
}

void EditorWindow::Idle(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    // One round runs even for a zero duration, and a round takes at least 16 ms. Idle(5 ms) is
    // therefore one full round, and about 60 rounds fit in a second if the plug-in answers
    // quickly.
    do {
        HandleOwnEvents();
        plugin.Dispatch(effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    } while (std::chrono::steady_clock::now() < end);
}

bool EditorWindow::IdleUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Makes the server finish earlier requests and brings in their errors, so the condition
        // sees the result of what was just sent.
        XSync(display, False);
        // Tested before the deadline, so the condition is asked at least once with a zero timeout
        // and once more after the last idle round.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        Idle(std::chrono::milliseconds(16));
    }
}

void EditorWindow::ToRoot(int x, int y, int* rootX, int* rootY) const
{
    ::Window child = 0;
    // The server does the conversion, so a title bar or a moved window is taken into account.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, rootX, rootY, &child);
}

void EditorWindow::Click(int x, int y)
{
    int rx = 0, ry = 0;
    ToRoot(x, y, &rx, &ry);
    // The -1 stands for the screen the pointer is on. The button events carry no position and act
    // where this move put the pointer, on whatever window is on top there.
    XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    // Waits for the server, not for the plug-in. A test that checks what the click did must idle
    // first.
    XSync(display, False);
}

void EditorWindow::Drag(int fromX, int fromY, int toX, int toY, int steps)
{
    int rx = 0, ry = 0;
    ToRoot(fromX, fromY, &rx, &ry);
    XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    // Keeps the division below from dividing by zero.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last step land exactly on the end point: from 10
        // to 110 in 4 steps gives 35, 60, 85 and 110.
        ToRoot(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps, &rx, &ry);
        XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
        XSync(display, False);
        // Give the editor the moves one by one, as a hand would.
        Idle(std::chrono::milliseconds(5));
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

void EditorWindow::TypeKey(unsigned long keysym)
{
    // A key is pressed, not a character, and no Shift is sent: XK_A and XK_a normally press the
    // same key.
    const KeyCode code = XKeysymToKeycode(display, KeySym(keysym));
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

std::vector<ChildWindow> EditorWindow::Children() const
{
    std::vector<ChildWindow> out;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return out;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        // A child can vanish between the query and this call, since the plug-in owns it. It is
        // then left out.
        if (XGetWindowAttributes(display, children[i], &a) == 0)
            continue;
        out.push_back({children[i], a.x, a.y, a.width, a.height, a.map_state == IsViewable});
    }
    if (children != nullptr)
        XFree(children);
    return out;
}

bool EditorWindow::SaveScreenshot(const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error != nullptr)
            *error = why;
        return false;
    };
    XSync(display, False);
    // The window's own contents include its children's of the same depth (the editor's).
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return fail("cannot read the window's pixels");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        XDestroyImage(image);
        return fail("cannot write " + path);
    }
    std::vector<png_byte> row(size_t(width) * 3);  // before setjmp: a longjmp skips no destructor
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // With no error function given, libpng reports a failure by jumping back to this setjmp, which
    // then returns non-zero. The null tests come first because png_jmpbuf needs a valid png. This
    // one branch frees what all three cases may have left.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        XDestroyImage(image);
        return fail("cannot encode " + path);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The masks come from the image, so other channel orders work too. With red at 0xFF0000, the
    // pixel 0x336699 gives 0x33 for red after a shift of 16.
    const int rs = ShiftOf(image->red_mask), gs = ShiftOf(image->green_mask), bs = ShiftOf(image->blue_mask);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            row[size_t(x) * 3 + 0] = png_byte((p & image->red_mask) >> rs);
            row[size_t(x) * 3 + 1] = png_byte((p & image->green_mask) >> gs);
            row[size_t(x) * 3 + 2] = png_byte((p & image->blue_mask) >> bs);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    XDestroyImage(image);
    return true;
}

}  // namespace torvohost
