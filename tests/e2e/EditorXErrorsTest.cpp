// The X errors a host sees while an editor opens, paints, takes input, shows a popup menu, a box
// or a file dialog, and closes: none at all, for the test plug-in and each editor of the suite,
// on a server without a window manager (where nobody made the window-manager atoms JUCE takes
// for granted) as on one with a window manager; and the host's own error handler is still in
// place afterwards.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>

#include "EditorTesting.h"
#include "ScopedEnv.h"

using namespace editor_testing;

namespace {

bool WindowManagerRunning(Display* d)
{
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool running = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                            &items, &after, &data) == Success &&
                         items == 1;
    if (data != nullptr)
        XFree(data);
    return running;
}

bool AtomExists(Display* d, const char* name) { return XInternAtom(d, name, True) != None; }

enum class Server { bare, managed };
void PrintTo(Server server, std::ostream* out) { *out << (server == Server::bare ? "bare" : "managed"); }

// Whether DISPLAY names the kind of server the case is about.
::testing::AssertionResult IsServer(Server server)
{
    if (std::getenv("DISPLAY") == nullptr)
        return ::testing::AssertionFailure() << "this test needs an X server (scripts/test.sh starts Xvfb)";
    // A busy server refuses a connect now and then; a moment later it accepts.
    Display* d = nullptr;
    for (int attempt = 0; attempt < 20 && d == nullptr; ++attempt) {
        if ((d = XOpenDisplay(nullptr)) == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (d == nullptr)
        return ::testing::AssertionFailure() << "cannot connect to " << std::getenv("DISPLAY");
    const bool managed = WindowManagerRunning(d);
    // Until its last client leaves, a server keeps every atom anyone made: then the bare case
    // would show nothing.
    const bool atomsMade = AtomExists(d, "WM_PROTOCOLS") || AtomExists(d, "WM_STATE");
    XCloseDisplay(d);
    if (server == Server::managed && !managed)
        return ::testing::AssertionFailure() << "no window manager on " << std::getenv("DISPLAY");
    if (server == Server::bare && (managed || atomsMade))
        return ::testing::AssertionFailure() << std::getenv("DISPLAY")
                                             << " has a window manager or its atoms; the bare case needs a server "
                                                "without (scripts/test.sh starts one)";
    return ::testing::AssertionSuccess();
}

// An editor in the host's window, and what the test does with it.
struct Session {
    torvohost::LoadedPlugin& plugin;
    torvohost::EditorWindow& window;

    int WindowsShown()
    {
        Display* d = window.Connection();
        return WindowsOfThisProcess(d, DefaultRootWindow(d), true);
    }
    // Waits until this process shows `count` windows: the editor's, and a popup menu, a box or
    // a dialog beside it. Bounded for a loaded machine under a sanitizer.
    bool ShowsWindows(int count)
    {
        return window.IdleUntil([&] { return WindowsShown() == count; }, std::chrono::milliseconds(10000));
    }
};

// What each editor is put through between opening and closing, in the host window's
// coordinates. The Virus plug-ins list no ports here (the ALSA API forced, without a sequencer):
// their selectors still open a menu.
struct EditorCase {
    const char* name;
    std::string path;
    std::function<void(Session&)> use;
};

const EditorCase kEditors[] = {
    {"TestPlugin", TestPluginPath(),
     [](Session& s) {
         s.window.Click(47, 77);
         s.window.Drag(97, 77, 97, 47);
         s.window.Idle(std::chrono::milliseconds(200));
         EXPECT_EQ(ReportOf(s.plugin, presses), 2);  // the click and the drag
         EXPECT_NE(s.plugin.GetParameter(1), 0.5f);
         // The framework's error box, left open for the host's close to end.
         s.plugin.SetParameter(11, 1.0f);
         EXPECT_TRUE(s.ShowsWindows(2)) << "no box appeared";
         s.window.Idle(std::chrono::milliseconds(300));
     }},
    {"TorvoSpindra", std::string(TORVO_VST_DIR) + "/TorvoSpindra.so",
     [](Session& s) {
         const float volume = s.plugin.GetParameter(0);
         s.window.Drag(480, 423, 480, 383);
         EXPECT_TRUE(s.window.IdleUntil([&] { return s.plugin.GetParameter(0) != volume; })) << "the knob did not turn";
     }},
    {"TorvoMorvane", std::string(TORVO_VST_DIR) + "/TorvoMorvane.so",
     [](Session& s) {
         s.window.Click(220, 404);  // the input port selector
         EXPECT_TRUE(s.ShowsWindows(2)) << "no menu appeared";
         s.window.Click(380, 480);  // beside it, which closes the menu
         EXPECT_TRUE(s.ShowsWindows(1)) << "the menu stayed";
         // The first row's Import: the librarian's file dialog, left open for the host's close to end.
         s.window.Click(315, 20);
         EXPECT_TRUE(s.ShowsWindows(2)) << "no dialog appeared";
         s.window.Idle(std::chrono::milliseconds(300));
     }},
    {"TorvoVirusTi", std::string(TORVO_VST_DIR) + "/TorvoVirusTi.so",
     [](Session& s) {
         s.window.Click(220, 44);  // the input port selector
         EXPECT_TRUE(s.ShowsWindows(2)) << "no menu appeared";
         s.window.Click(400, 100);  // beside it, which closes the menu
         EXPECT_TRUE(s.ShowsWindows(1)) << "the menu stayed";
     }},
};

class EditorXErrors : public ::testing::TestWithParam<std::tuple<int, Server>> {};

TEST_P(EditorXErrors, NoneFromOpeningUsingAndClosingTheEditor)
{
    const EditorCase& editor = kEditors[std::get<0>(GetParam())];
    const Server server = std::get<1>(GetParam());
    // The host and the plug-in's JUCE both connect to the server DISPLAY names.
    std::optional<ScopedEnv> display;
    if (server == Server::managed) {
        const char* managed = std::getenv("TORVO_WM_DISPLAY");
        ASSERT_NE(managed, nullptr) << "this test needs TORVO_WM_DISPLAY: an X server with a window manager "
                                       "(scripts/test.sh starts one)";
        display.emplace("DISPLAY", managed);
    }
    ASSERT_TRUE(IsServer(server));
    ScopedEnv alsa("TORVO_MIDI_API", "alsa");
    torvohost::InstallXErrorHandler();
    torvohost::ClearXErrors();
    std::string error;
    auto plugin = torvohost::LoadedPlugin::Load(editor.path, &error);
    ASSERT_TRUE(plugin) << error;
    {
        auto window = torvohost::EditorWindow::Open(*plugin, &error);
        ASSERT_TRUE(window) << error;
        Session session{*plugin, *window};
        ASSERT_TRUE(session.ShowsWindows(1)) << "the editor never appeared";
        window->Idle(std::chrono::milliseconds(300));
        editor.use(session);
        window->CloseEditor();
        EXPECT_TRUE(session.ShowsWindows(0)) << "windows stayed after the editor closed";
    }
    plugin.reset();
    ExpectNoXErrors();
    EXPECT_TRUE(torvohost::HostXErrorHandlerInPlace());
}

INSTANTIATE_TEST_SUITE_P(Editors, EditorXErrors,
                         ::testing::Combine(::testing::Range(0, int(std::size(kEditors))),
                                            ::testing::Values(Server::bare, Server::managed)),
                         [](const auto& info) {
                             return std::string(kEditors[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) == Server::bare ? "_OnABareServer"
                                                                             : "_UnderAWindowManager");
                         });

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
