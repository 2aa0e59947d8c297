/*
 * Keeps a map of pretend windows and answers the window operations from it, logging calls as text
 * lines marked as changes or reads. Tests build the tree with Add, run the code under test, then
 * check Log, Changes and the ...Of lookups. The public methods take the one lock, while the
 * private helpers rely on their caller holding it, since a std::mutex cannot be locked twice by
 * the same thread.
 */
#include "FakeWindowLayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace testing_support {

using HALCYR::WindowHandle;
using HALCYR::WindowRect;

namespace {
std::string Hex(unsigned long v)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%lx", v);
    return text;
}
}  // namespace

WindowHandle FakeWindowLayer::Add(const std::string& name, WindowHandle parent, WindowRect rect,
                                  const std::string& className)
{
    std::lock_guard<std::mutex> hold(lock);
    // Handles are plain numbers that point at nothing: the first is 0x7000, the next 0x7010. They
    // must never be dereferenced.
    const auto handle = reinterpret_cast<WindowHandle>(nextHandle);
    nextHandle += 0x10;
    Window& w = windows[handle];
    w.name = name;
    w.parent = parent;
    w.className = className;
    w.rect = rect;
    w.style = parent != nullptr ? HALCYR::WS_CHILD | HALCYR::WS_VISIBLE : HALCYR::WS_POPUP | HALCYR::WS_VISIBLE;
    return handle;
}

// Looks a window up and creates it when unknown, so a lookup can change the tree. The reference
// stays valid while other windows are added, because std::map does not move its entries.
FakeWindowLayer::Window& FakeWindowLayer::Find(WindowHandle window)
{
    auto it = windows.find(window);
    if (it != windows.end())
        return it->second;
    Window& w = windows[window];
    w.name = "w" + std::to_string(++adopted);
    w.style = newWindowStyle;
    return w;
}

// Does not adopt: an unknown handle is named "?" and the tree stays as it was.
std::string FakeWindowLayer::Name(WindowHandle window) const
{
    if (window == nullptr)
        return "null";
    auto it = windows.find(window);
    return it != windows.end() ? it->second.name : "?";
}

// The change flag decides whether Changes lists the line; Log lists it either way.
void FakeWindowLayer::Record(std::string line, bool change) { log.emplace_back(std::move(line), change); }

WindowHandle FakeWindowLayer::SetParent(WindowHandle child, WindowHandle newParent)
{
    std::lock_guard<std::mutex> hold(lock);
    if (child == nullptr)
        return nullptr;
    // Adopting comes before logging, so a window seen for the first time is logged as "w1" and not
    // "?".
    Window& w = Find(child);
    const WindowHandle old = w.parent;
    w.parent = newParent;
    Record("SetParent " + Name(child) + " " + Name(newParent), true);
    return old;
}

long FakeWindowLayer::GetWindowLongA(WindowHandle window, int index)
{
    std::lock_guard<std::mutex> hold(lock);
    if (window == nullptr)
        return 0;
    Window& w = Find(window);
    Record("GetWindowLongA " + Name(window) + " " + std::to_string(index), false);
    return index == HALCYR::GWL_STYLE ? w.style : 0;
}

long FakeWindowLayer::SetWindowLongA(WindowHandle window, int index, long value)
{
    std::lock_guard<std::mutex> hold(lock);
    if (window == nullptr)
        return 0;
    Window& w = Find(window);
    // Cut to 32 bits so the text is the same whether long has 32 or 64 bits: -1 is logged as
    // 0xffffffff both ways.
    Record("SetWindowLongA " + Name(window) + " " + std::to_string(index) + " " +
               Hex(static_cast<unsigned long>(value) & 0xFFFFFFFFul),
           true);
    // A write to another index is logged but leaves the style alone.
    if (index != HALCYR::GWL_STYLE)
        return 0;
    const long old = w.style;
    w.style = value;
    return old;
}

bool FakeWindowLayer::SetWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int cx, int cy,
                                   unsigned flags)
{
    std::lock_guard<std::mutex> hold(lock);
    if (window == nullptr)
        return false;
    Window& w = Find(window);
    // HWND_TOP is the null handle, so null is tested first and never logged as "null" here.
    Record("SetWindowPos " + Name(window) + " " + (insertAfter == HALCYR::HWND_TOP ? "HWND_TOP" : Name(insertAfter)) +
               " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(cx) + " " +
               std::to_string(cy) + " " + Hex(flags),
           true);
    // Position, size and stacking are only logged; GetWindowRect goes on answering the rectangle
    // stored in the tree.
    if ((flags & HALCYR::SWP_SHOWWINDOW) != 0)
        w.style |= HALCYR::WS_VISIBLE;
    return true;
}

WindowHandle FakeWindowLayer::GetParent(WindowHandle window)
{
    std::lock_guard<std::mutex> hold(lock);
    if (window == nullptr)
        return nullptr;
    Record("GetParent " + Name(window), false);
    return Find(window).parent;
}

int FakeWindowLayer::GetClassNameA(WindowHandle window, char* buffer, int size)
{
    std::lock_guard<std::mutex> hold(lock);
    if (buffer == nullptr || size <= 0)
        return 0;
    Record("GetClassNameA " + Name(window) + " " + std::to_string(size), false);
    const std::string& name = Find(window).className;
    // Room is left for the NUL, so a size of 1 copies nothing and answers 0.
    const size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

bool FakeWindowLayer::GetWindowRect(WindowHandle window, WindowRect* rect)
{
    std::lock_guard<std::mutex> hold(lock);
    if (rect == nullptr || window == nullptr)
        return false;
    Record("GetWindowRect " + Name(window), false);
    *rect = Find(window).rect;
    return true;
}

int FakeWindowLayer::GetSystemMetrics(int index)
{
    std::lock_guard<std::mutex> hold(lock);
    Record("GetSystemMetrics " + std::to_string(index), false);
    return index == HALCYR::SM_CYDLGFRAME ? dialogFrame : 0;
}

std::vector<std::string> FakeWindowLayer::Log() const
{
    std::lock_guard<std::mutex> hold(lock);
    std::vector<std::string> out;
    // The lines are copied under the lock, so the caller's list is not affected by later calls.
    for (const auto& entry : log)
        out.push_back(entry.first);
    return out;
}

std::vector<std::string> FakeWindowLayer::Changes() const
{
    std::lock_guard<std::mutex> hold(lock);
    std::vector<std::string> out;
    for (const auto& entry : log)
        if (entry.second)
            out.push_back(entry.first);
    return out;
}

void FakeWindowLayer::ClearLog()
{
    std::lock_guard<std::mutex> hold(lock);
    // Windows and the adoption counter stay: after "w2", the next adopted window is "w3" even with
    // an empty log.
    log.clear();
}

std::string FakeWindowLayer::NameOf(WindowHandle window) const
{
    std::lock_guard<std::mutex> hold(lock);
    return Name(window);
}

WindowHandle FakeWindowLayer::ParentOf(WindowHandle window) const
{
    std::lock_guard<std::mutex> hold(lock);
    // Uses find rather than Find, so a test's question neither adopts the window nor adds a log
    // line. An unknown window answers null, the same as a top-level one.
    auto it = windows.find(window);
    return it != windows.end() ? it->second.parent : nullptr;
}

long FakeWindowLayer::StyleOf(WindowHandle window) const
{
    std::lock_guard<std::mutex> hold(lock);
    // Likewise leaves no trace; 0 for an unknown window.
    auto it = windows.find(window);
    return it != windows.end() ? it->second.style : 0;
}

}  // namespace testing_support
