// The X errors a host sees while an editor opens, takes input and closes: none, on a server with
// a window manager as on a bare one; and the host's own error handler is still in place
// afterwards.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <dlfcn.h>

#include <cstdlib>

#include "EditorTesting.h"

using namespace editor_testing;

namespace {

// Open, paint, click, drag, close and unload, on the server DISPLAY names.
void OpenUseAndClose()
{
    torvohost::InstallXErrorHandler();
    torvohost::ClearXErrors();
    std::string error;
    auto plugin = torvohost::LoadedPlugin::Load(TestPluginPath(), &error);
    ASSERT_TRUE(plugin) << error;
    {
        auto window = torvohost::EditorWindow::Open(*plugin, &error);
        ASSERT_TRUE(window) << error;
        ASSERT_TRUE(window->IdleUntil([&] { return window->Children().size() == 1 && window->Children()[0].viewable; }));
        window->Idle(std::chrono::milliseconds(300));
        window->Click(47, 77);
        window->Drag(97, 77, 97, 47);
        window->Idle(std::chrono::milliseconds(200));
        EXPECT_EQ(ReportOf(*plugin, presses), 2);  // the click and the drag
        EXPECT_NE(plugin->GetParameter(1), 0.5f);
        window->CloseEditor();
        window->Idle(std::chrono::milliseconds(100));
    }
    plugin.reset();
    EXPECT_TRUE(torvohost::HostXErrorHandlerInPlace());
}

TEST(EditorXErrors, BareServerGivesNone)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs an X server (scripts/test.sh starts Xvfb)";
    OpenUseAndClose();
    ExpectNoXErrors();
}

bool WindowManagerRunning()
{
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return false;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    bool running = false;
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        running = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                                     &after, &data) == Success &&
                  items == 1;
        if (data != nullptr)
            XFree(data);
    }
    XCloseDisplay(d);
    return running;
}

TEST(EditorXErrors, ServerWithAWindowManagerGivesNone)
{
    const char* managed = std::getenv("TORVO_WM_DISPLAY");
    ASSERT_NE(managed, nullptr) << "this test needs TORVO_WM_DISPLAY: an X server with a window manager "
                                   "(scripts/test.sh starts one)";
    // The host and the plug-in's JUCE both connect to the server DISPLAY names.
    setenv("DISPLAY", managed, 1);
    torvohost::InstallXErrorHandler();
    ASSERT_TRUE(WindowManagerRunning()) << "no window manager on " << managed;
    OpenUseAndClose();
    EXPECT_TRUE(torvohost::XErrorsSeen().empty()) << Describe(torvohost::XErrorsSeen());
}

}  // namespace

namespace {

// JUCE's GUI side with a window on the X server leaves nothing that pins the library: a host
// that unloads the plug-in after showing its editor really unloads it.
TEST(EditorUnload, TheLibraryUnloadsAfterItsEditorWasShown)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs an X server (scripts/test.sh starts Xvfb)";
    {
        std::string error;
        auto plugin = torvohost::LoadedPlugin::Load(TestPluginPath(), &error);
        ASSERT_TRUE(plugin) << error;
        auto window = torvohost::EditorWindow::Open(*plugin, &error);
        ASSERT_TRUE(window) << error;
        ASSERT_TRUE(window->IdleUntil([&] { return window->Children().size() == 1; }));
        window->Idle(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(dlopen(TestPluginPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the plug-in is still mapped";
}

}  // namespace
