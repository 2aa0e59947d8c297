// Shared by the editor end-to-end tests: the test plug-in in the headless host's window.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "DeliverablePaths.h"
#include "EditorHost.h"
#include "HeadlessHost.h"

namespace editor_testing {

inline std::string TestPluginPath() { return std::string(TORVO_TEST_PLUGIN_DIR) + "/TorvoEditorTest.so"; }

// The test plug-in's report parameters.
enum Report { ticks = 3, editors = 4, timers = 5, made = 6, requestWidth = 7, requestHeight = 8, presses = 9, keys = 10 };

inline int ReportOf(torvohost::LoadedPlugin& plugin, Report which)
{
    return std::atoi(plugin.ParameterDisplay(which).c_str());
}

inline std::string Describe(const std::vector<torvohost::XErrorSeen>& errors)
{
    std::ostringstream out;
    for (const auto& e : errors)
        out << torvohost::XErrorName(e.errorCode) << " on request " << e.requestCode << "." << e.minorCode
            << " for 0x" << std::hex << e.resource << std::dec << (e.hostConnection ? " (host)" : " (plug-in)")
            << "\n";
    return out.str();
}

// Any X error fails the test, on the host's connection as on the plug-in's: a host whose handler
// ends the process on an error it did not trap (Xlib's default, GTK 2's) would not survive it.
inline void ExpectNoXErrors()
{
    const auto errors = torvohost::XErrorsSeen();
    EXPECT_TRUE(errors.empty()) << errors.size() << " X errors seen:\n" << Describe(errors);
}

// The windows below `under` that carry `pidAtom` with this process's id.
inline int WindowsMarkedWithThisProcess(Display* display, ::Window under, Atom pidAtom, bool viewableOnly)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count) == 0)
        return 0;
    int found = 0;
    for (unsigned i = 0; i < count; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success &&
            items == 1 && format == 32 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(getpid())) {
            XWindowAttributes attributes{};
            if (!viewableOnly || (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                                  attributes.map_state == IsViewable))
                ++found;
        }
        if (data != nullptr)
            XFree(data);
        found += WindowsMarkedWithThisProcess(display, children[i], pidAtom, viewableOnly);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// Every window anywhere on the server that JUCE made for this process (it marks them with the
// process id); with `viewableOnly`, only those on the screen. The atom is asked for each time:
// its number differs between servers, and a server that lost its last client starts afresh.
// The server serves no other client during the walk: a popup or a dialog closing meanwhile
// would leave the walk asking about a window that is gone (BadWindow, on the host's connection).
inline int WindowsOfThisProcess(Display* display, ::Window under, bool viewableOnly = false)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    XGrabServer(display);
    const int found = WindowsMarkedWithThisProcess(display, under, pidAtom, viewableOnly);
    XUngrabServer(display);
    XFlush(display);
    return found;
}

// What the host's window shows, read back from its screenshot.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // rows top to bottom, three bytes a pixel
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// Saves the window's screenshot to `path` and reads it back; false when either fails.
inline bool TakeScreenshot(torvohost::EditorWindow& window, const std::string& path, Screenshot* out,
                           std::string* error = nullptr)
{
    if (!window.SaveScreenshot(path, error))
        return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return false;
    out->width = int(image.width);
    out->height = int(image.height);
    out->rgb = std::move(pixels);
    return true;
}

}  // namespace editor_testing
