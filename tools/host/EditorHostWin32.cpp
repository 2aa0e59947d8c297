// EditorWindow on Windows: a plain Win32 top-level window whose client area is the editor's
// parent, the message pump of a host's UI thread, SendInput for clicks and a GDI screenshot.
#include <windows.h>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "EditorHost.h"

namespace torvohost {

namespace {

const wchar_t* const windowClass = L"TorvoHost";

// unsigned long has 32 bits on Windows. Window handles use no more than that even in a 64-bit
// process, so the type shared with the X11 side can hold them.
HWND ToHwnd(unsigned long window) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(window)); }

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND) {
        // White, as the X11 host's window: what shows where no editor paints.
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // Non-zero tells Windows that the background is done. For this message wParam carries the
        // device context to paint into.
        return 1;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterHostClass()
{
    // Set only when registration succeeds, so a failure is tried again at the next Open. There is
    // no lock, so windows should be opened from one thread.
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &HostWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = windowClass;
    registered = RegisterClassExW(&wc) != 0;
}

// What a Windows host's UI thread does between its calls: delivers every message queued for
// the thread (the plug-in's JUCE windows and its message window belong to it).
void PumpMessages()
{
    MSG msg;
    // The null window takes messages for all windows of the calling thread, not just the host's.
    // The call returns zero on an empty queue instead of waiting, so the pump never blocks on it.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Turns key presses into character messages, which text fields in an editor need.
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Carries no position: a button acts where the cursor is, so SetCursorPos has to come first.
void SendMouse(DWORD flags)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
}

}  // namespace

EditorWindow::EditorWindow(LoadedPlugin& p, _XDisplay* d) : plugin(p), display(d) {}

std::unique_ptr<EditorWindow> EditorWindow::Open(LoadedPlugin& plugin, std::string* error, int x, int y)
{
    auto fail = [&](const std::string& why) {
        if (error != nullptr)
            *error = why;
        return std::unique_ptr<EditorWindow>();
    };
    if (plugin.Effect() == nullptr || (plugin.Effect()->flags & effFlagsHasEditor) == 0)
        return fail("the plug-in has no editor");
    ERect* rect = nullptr;
    if (plugin.Dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr)
        return fail("effEditGetRect gave no rectangle");
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return fail("effEditGetRect gave an empty rectangle");

    RegisterHostClass();
    // WS_CLIPCHILDREN keeps the host's white background from being painted over the editor. No
    // sizing border is asked for.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    RECT frame{0, 0, width, height};
    // Grows the wanted client area to the outer size. With borders of 3 and a caption of 20, an
    // 800 by 600 client gives left -3, top -23, right 803 and bottom 603, so a window of 806 by
    // 626. Without this the caption would take its space from the editor.
    AdjustWindowRect(&frame, style, FALSE);
    HWND hwnd = CreateWindowExW(0, windowClass, L"torvo-host", style, x, y, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr)
        return fail("cannot create the host window");
    // Created only once a window exists. From here a failing return destroys that window through
    // the destructor.
    std::unique_ptr<EditorWindow> self(new EditorWindow(plugin, nullptr));
    self->window = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hwnd));
    self->width = width;
    self->height = height;
    // Shows the window without activating it, so the keyboard focus stays where it was. TypeKey
    // does not change that either.
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd);
    // The window must exist on the screen before the plug-in is told to live in it.
    if (!self->IdleUntil([&] { return IsWindowVisible(hwnd) != 0; }, std::chrono::milliseconds(3000)))
        return fail("the host window never appeared");
    self->OpenEditor();
    return self;
}

EditorWindow::~EditorWindow()
{
    if (window == 0)
        return;
    // The editor goes while its parent window still exists. Destroying the host window first would
    // take the editor's child windows with it behind the plug-in's back.
    if (plugin.Effect() != nullptr)
        CloseEditor();
    DestroyWindow(ToHwnd(window));
    // Delivers what closing and destroying left in the thread's queue, while the plug-in is still
    // loaded to handle it.
    PumpMessages();
}

void EditorWindow::OpenEditor() { plugin.Dispatch(effEditOpen, 0, 0, ToHwnd(window)); }

void EditorWindow::CloseEditor() { plugin.Dispatch(effEditClose); }

void EditorWindow::HandleOwnEvents()
{
    PumpMessages();
    RECT client;
    // The window procedure knows no EditorWindow, so the size is asked for after each pump instead
    // of being taken from a size message. If the call fails, the last known size stays.
    if (GetClientRect(ToHwnd(window), &client)) {
        width = client.right - client.left;
        height = client.bottom - client.top;
    }
}

// Must run on the thread that created the window, because the pump reads only the calling thread's
// queue. One round runs even for a zero duration.
void EditorWindow::Idle(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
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
        // Pumps first, so the condition sees the effect of messages already waiting. It is asked
        // at least once, also with a zero timeout, and again after the last idle round.
        HandleOwnEvents();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        Idle(std::chrono::milliseconds(16));
    }
}

void EditorWindow::ToRoot(int x, int y, int* rootX, int* rootY) const
{
    POINT p{x, y};
    // Starts from the client area's corner, so the caption and border are not part of x and y.
    ClientToScreen(ToHwnd(window), &p);
    *rootX = p.x;
    *rootY = p.y;
}

void EditorWindow::Click(int x, int y)
{
    int rx = 0, ry = 0;
    ToRoot(x, y, &rx, &ry);
    SetCursorPos(rx, ry);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    // Handles what has already arrived. SendInput only hands the input to the system, so a test
    // should idle before it checks the result.
    HandleOwnEvents();
}

void EditorWindow::Drag(int fromX, int fromY, int toX, int toY, int steps)
{
    int rx = 0, ry = 0;
    ToRoot(fromX, fromY, &rx, &ry);
    SetCursorPos(rx, ry);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    HandleOwnEvents();
    // At least one step, or the division below would divide by zero.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        // Whole-pixel steps that end exactly on the target: from 0 to 12 in 5 steps gives 2, 4, 7,
        // 9 and 12.
        ToRoot(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps, &rx, &ry);
        SetCursorPos(rx, ry);
        // The offset is zero, so the cursor stays where SetCursorPos put it, and the call adds a
        // move event as a mouse would. MOVE_NOCOALESCE asks Windows not to merge it with other
        // moves.
        SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_MOVE_NOCOALESCE);
        // Give the editor the moves one by one, as a hand would.
        Idle(std::chrono::milliseconds(5));
    }
    SendMouse(MOUSEEVENTF_LEFTUP);
    HandleOwnEvents();
}

void EditorWindow::TypeKey(unsigned long keysym)
{
    INPUT keys[2]{};
    for (INPUT& k : keys) {
        k.type = INPUT_KEYBOARD;
        k.ki.wVk = static_cast<WORD>(keysym);
    }
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    // Press and release go in one call, so no other input can come between them.
    SendInput(2, keys, sizeof(INPUT));
    HandleOwnEvents();
}

std::vector<ChildWindow> EditorWindow::Children() const
{
    std::vector<ChildWindow> out;
    const HWND parent = ToHwnd(window);
    // GW_CHILD starts at the top of the stacking order; the list goes bottom to top.
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(child, &r);
        // Converts both corners from the screen to the parent's client area. With the client
        // origin at (40, 79), a child at 40, 79, 840, 679 becomes 0, 0, 800, 600.
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
        // Inserting at the front turns the walk from the top around.
        out.insert(out.begin(), ChildWindow{static_cast<unsigned long>(reinterpret_cast<uintptr_t>(child)), int(r.left),
                                            int(r.top), int(r.right - r.left), int(r.bottom - r.top),
                                            IsWindowVisible(child) != 0});
    }
    return out;
}

bool EditorWindow::SaveScreenshot(const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error != nullptr)
            *error = why;
        return false;
    };
    // What the screen shows in the window's client area, the editor on top included.
    int left = 0, top = 0;
    ToRoot(0, 0, &left, &top);
    // The screen is copied, not the window, so another window lying over this one would be in the
    // picture too.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    // With 4 bytes per pixel the rows need no padding, which the pixel arithmetic further down
    // relies on.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // bits points into the bitmap's own memory and is valid only until the bitmap is deleted. That
    // is why release comes after the last row is written.
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (bitmap != nullptr && bits != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY) != 0;
        // GDI may hold drawing calls back in a batch, so they must be finished before the pixels
        // are read directly from memory.
        GdiFlush();
        // A bitmap cannot be deleted properly while a device context has it selected, so the old
        // one goes back first.
        SelectObject(memory, old);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    auto release = [&] {
        if (bitmap != nullptr)
            DeleteObject(bitmap);
    };
    if (!copied) {
        release();
        return fail("cannot read the window's pixels");
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        release();
        return fail("cannot write " + path);
    }
    std::vector<png_byte> row(size_t(width) * 3);  // before setjmp: a longjmp skips no destructor
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pngInfo = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A libpng error in the calls below jumps back here and setjmp then returns non-zero, so this
    // branch cleans up for a failed start and a failed write alike. The null tests come first
    // because png_jmpbuf needs a valid png.
    if (png == nullptr || pngInfo == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &pngInfo);
        std::fclose(file);
        release();
        return fail("cannot encode " + path);
    }
    png_init_io(png, file);
    png_set_IHDR(png, pngInfo, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, pngInfo);
    const auto* pixels = static_cast<const uint8_t*>(bits);  // B, G, R, unused
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows lie one after the other from the top: in a window 800 wide, x = 5 and y = 2
            // give (2 * 800 + 5) * 4 = byte 6420.
            const uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
            // The PNG wants red first, so the three colour bytes are taken in reverse and the
            // fourth is dropped.
            row[size_t(x) * 3 + 0] = p[2];
            row[size_t(x) * 3 + 1] = p[1];
            row[size_t(x) * 3 + 2] = p[0];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &pngInfo);
    std::fclose(file);
    release();
    return true;
}

}  // namespace torvohost
