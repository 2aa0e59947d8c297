// An in-memory window tree standing in for the window system in tests. Windows carry a name
// for readable logs, a parent, a class name, a screen rectangle and a style word; every call
// is logged as one line ("SetWindowPos frame HWND_TOP 0 0 0 0 0x3"). A window the tree has not
// seen before (a real editor window handed in by the framework) is adopted on first use as
// "w1", "w2", ... with `newWindowStyle` and no parent. Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "WindowLayer.h"

namespace testing_support {

class FakeWindowLayer : public HALCYR::IWindowLayer {
public:
    // Adds a window with a made-up handle. `parent` null: top-level.
    HALCYR::WindowHandle Add(const std::string& name, HALCYR::WindowHandle parent, HALCYR::WindowRect rect,
                             const std::string& className = "");

    HALCYR::WindowHandle SetParent(HALCYR::WindowHandle child, HALCYR::WindowHandle newParent) override;
    long GetWindowLongA(HALCYR::WindowHandle window, int index) override;
    long SetWindowLongA(HALCYR::WindowHandle window, int index, long value) override;
    bool SetWindowPos(HALCYR::WindowHandle window, HALCYR::WindowHandle insertAfter, int x, int y, int cx, int cy,
                      unsigned flags) override;
    HALCYR::WindowHandle GetParent(HALCYR::WindowHandle window) override;
    int GetClassNameA(HALCYR::WindowHandle window, char* buffer, int size) override;
    bool GetWindowRect(HALCYR::WindowHandle window, HALCYR::WindowRect* rect) override;
    int GetSystemMetrics(int index) override;

    std::vector<std::string> Log() const;
    // The log without the read-only calls (GetParent, GetClassNameA, GetWindowRect,
    // GetSystemMetrics, GetWindowLongA).
    std::vector<std::string> Changes() const;
    void ClearLog();
    std::string NameOf(HALCYR::WindowHandle window) const;
    HALCYR::WindowHandle ParentOf(HALCYR::WindowHandle window) const;
    long StyleOf(HALCYR::WindowHandle window) const;

    int dialogFrame = 3;  // what GetSystemMetrics (SM_CYDLGFRAME) answers
    long newWindowStyle = HALCYR::WS_POPUP | 0x00CF0000;  // an overlapped top-level window

private:
    struct Window {
        std::string name;
        HALCYR::WindowHandle parent = nullptr;
        std::string className;
        HALCYR::WindowRect rect;
        long style = 0;
    };
    Window& Find(HALCYR::WindowHandle window);  // adopts unknown ones; lock held
    std::string Name(HALCYR::WindowHandle window) const;  // lock held
    void Record(std::string line, bool change);

    mutable std::mutex lock;
    std::map<HALCYR::WindowHandle, Window> windows;
    std::vector<std::pair<std::string, bool>> log;
    int adopted = 0;
    uintptr_t nextHandle = 0x7000;
};

}  // namespace testing_support
