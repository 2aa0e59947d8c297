#include "HostileCases.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "EditorHost.h"
#include "HeadlessHost.h"
#include "PluginLibrary.h"

#if !defined(_WIN32)
#include <X11/Xlib.h>

#include "InactivePeer.h"
#include "LibrarianChunks.h"
#include "PrivateJackServer.h"
#include "VirusSimulator.h"
#include "VirusTiBytes.h"
#endif

using torvohost::EditorWindow;
using torvohost::LoadedPlugin;

namespace hostile {

namespace {

// The status a host that calls exit() ends with: the test sees its own, not one of ours.
constexpr int kHostExitStatus = 7;

int Fail(const std::string& why)
{
    std::fprintf(stderr, "hostile host: %s\n", why.c_str());
    return 2;
}

void Done()
{
    std::puts(kDone);
    std::fflush(stdout);
}

struct Library {
    void* handle = nullptr;
    LoadedPlugin::EntryPoint entry = nullptr;
    std::string error;
};

Library Open(const std::string& path)
{
    Library library;
    library.handle = torvohost::OpenPluginLibrary(path, &library.error);
    if (library.handle != nullptr)
        library.entry = reinterpret_cast<LoadedPlugin::EntryPoint>(torvohost::FindEntryPoint(library.handle, "VSTPluginMain"));
    if (library.entry == nullptr && library.error.empty())
        library.error = "no VSTPluginMain";
    return library;
}

// One instance through the library's entry point, as a host makes it; null with `error` set
// when there is none.
std::unique_ptr<LoadedPlugin> MakeInstance(const Library& library, std::string* error)
{
    if (library.entry == nullptr) {
        *error = library.error;
        return nullptr;
    }
    return LoadedPlugin::FromEntryPoint(library.entry, error);
}

// What the host never closes or deletes, kept where a leak checker still finds it.
std::vector<void*>* abandoned = new std::vector<void*>();

template <typename T>
void Abandon(std::unique_ptr<T> object)
{
    abandoned->push_back(object.release());
}

std::vector<std::vector<float>> TestInput()
{
    std::vector<std::vector<float>> input(2, std::vector<float>(8192));
    for (size_t i = 0; i < input[0].size(); ++i)
        input[0][i] = input[1][i] = 0.3f * float(std::sin(2.0 * M_PI * 220.0 * double(i) / 44100.0));
    return input;
}

// Notes for the synthesizer and the effects that play from notes.
std::vector<torvohost::MidiEvent> TestNotes()
{
    return {torvohost::NoteOn(0, 0, 60, 100), torvohost::NoteOn(2048, 0, 68, 90), torvohost::NoteOff(6000, 0, 60)};
}

// A scanner's callback: it knows no time, no automation, nothing but its version.
intptr_t VSTCALLBACK ScannerCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

intptr_t Dispatch(AEffect* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
}

// Qtractor's plug-in scanner, call for call: VSTPluginMain, effOpen, the queries, effClose; then
// VSTPluginMain once more (it looks for further plug-ins in the file), effGetPlugCategory, and the
// library unloaded with that second instance open.
int ScanAsQtractorDoes(const Library& library)
{
    AEffect* first = library.entry(&ScannerCallback);
    if (first == nullptr || first->magic != kEffectMagic)
        return Fail("VSTPluginMain returned no effect record");
    Dispatch(first, effOpen);
    char text[256] = {};
    Dispatch(first, effGetEffectName, 0, 0, text);
    Dispatch(first, effGetVendorString, 0, 0, text);
    Dispatch(first, effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent"));
    Dispatch(first, effCanDo, 0, 0, const_cast<char*>("sendVstMidiEvent"));
    Dispatch(first, effGetPlugCategory);
    Dispatch(first, effClose);
    AEffect* second = library.entry(&ScannerCallback);
    if (second == nullptr)
        return Fail("the second VSTPluginMain returned no effect record");
    Dispatch(second, effGetPlugCategory);
    torvohost::ClosePluginLibrary(library.handle);
    return 0;
}

int UnloadWithoutClose(const std::string& path)
{
    Library library = Open(path);
    std::string error;
    std::unique_ptr<LoadedPlugin> plugin = MakeInstance(library, &error);
    if (!plugin)
        return Fail(error);
    plugin->Render(TestInput(), 512, TestNotes());
    Abandon(std::move(plugin));
    torvohost::ClosePluginLibrary(library.handle);
    Done();
    return 0;
}

// The host's UI thread goes on after an unload: on Windows its own message pump delivers the
// timers, repaints and messages of the windows a plug-in left (on Linux they run on the
// plug-in's GUI thread anyway).
void GoOnAsAHost(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
#if defined(_WIN32)
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
#endif
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A host that unloads the library with an instance and its editor open in the host's window
// (neither effEditClose nor effClose), and goes on.
int UnloadWithEditorOpen(const std::string& path)
{
    Library library = Open(path);
    std::string error;
    std::unique_ptr<LoadedPlugin> plugin = MakeInstance(library, &error);
    if (!plugin)
        return Fail(error);
    std::unique_ptr<EditorWindow> window = EditorWindow::Open(*plugin, &error);
    if (!window)
        return Fail("no editor: " + error);
    window->Idle(std::chrono::milliseconds(300));
    Abandon(std::move(window));
    Abandon(std::move(plugin));
    torvohost::ClosePluginLibrary(library.handle);
    GoOnAsAHost(std::chrono::milliseconds(500));
    Done();
    return 0;
}

int SecondEntryPointLeftOpen(const std::string& path)
{
    Library library = Open(path);
    if (library.entry == nullptr)
        return Fail(library.error);
    if (const int failed = ScanAsQtractorDoes(library))
        return failed;
    Done();
    return 0;
}

// After the unload with an instance open, the library is loaded again and used as any host
// uses it: audio, and an editor where there is one and an X server.
int LoadAgainAfterUnload(const std::string& path)
{
    Library library = Open(path);
    if (library.entry == nullptr)
        return Fail(library.error);
    std::string error;
    std::vector<std::vector<float>> before;
    {
        std::unique_ptr<LoadedPlugin> plugin = LoadedPlugin::FromEntryPoint(library.entry, &error);
        if (!plugin)
            return Fail(error);
        before = plugin->Render(TestInput(), 512, TestNotes());
    }
    if (const int failed = ScanAsQtractorDoes(library))
        return failed;

    library = Open(path);
    if (library.entry == nullptr)
        return Fail("loaded again: " + library.error);
    std::unique_ptr<LoadedPlugin> plugin = LoadedPlugin::FromEntryPoint(library.entry, &error);
    if (!plugin)
        return Fail("loaded again: " + error);
    if (plugin->Render(TestInput(), 512, TestNotes()) != before)
        return Fail("loaded again, it plays the same input and notes differently");
#if defined(_WIN32)
    const bool display = true;
#else
    const bool display = std::getenv("DISPLAY") != nullptr;
#endif
    if ((plugin->Effect()->flags & effFlagsHasEditor) != 0 && display) {
        std::unique_ptr<EditorWindow> window = EditorWindow::Open(*plugin, &error);
        if (!window)
            return Fail("loaded again, no editor: " + error);
        const bool shown = window->IdleUntil([&] {
            const auto children = window->Children();
            return children.size() == 1 && children[0].viewable;
        });
        if (!shown)
            return Fail("loaded again, the editor never showed in the host's window");
        std::puts("editor shown");
    }
    plugin.reset();
    torvohost::ClosePluginLibrary(library.handle);
    Done();
    return 0;
}

int ExitWithInstance(const std::string& path)
{
    Library library = Open(path);
    std::string error;
    std::unique_ptr<LoadedPlugin> plugin = MakeInstance(library, &error);
    if (!plugin)
        return Fail(error);
    plugin->Render(TestInput(), 512, TestNotes());
    Abandon(std::move(plugin));
    Done();
    std::exit(kHostExitStatus);
}

// A host that exits while its audio thread goes on rendering as fast as it can (an offline
// render, or Xlib's default error handler ending a playing session), with notes and parameter
// changes between the blocks.
int ExitWhileProcessing(const std::string& path)
{
    Library library = Open(path);
    std::string error;
    std::unique_ptr<LoadedPlugin> plugin = MakeInstance(library, &error);
    if (!plugin)
        return Fail(error);
    LoadedPlugin* audio = plugin.get();
    Abandon(std::move(plugin));
    std::thread([audio] {
        std::vector<float> in(2 * 256, 0.25f), out(2 * 256);
        float* ins[2] = {in.data(), in.data() + 256};
        float* outs[2] = {out.data(), out.data() + 256};
        for (int block = 0;; ++block) {
            audio->ProcessBlock(ins, outs, 256, {torvohost::NoteOn(0, 0, 48 + block % 24, 100)});
            if (audio->Effect()->numParams > 0)
                audio->SetParameter(block % audio->Effect()->numParams, float(block % 100) / 100.0f);
        }
    }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Done();
    std::exit(kHostExitStatus);
}

int ExitWithEditor(const std::string& path)
{
    Library library = Open(path);
    std::string error;
    std::unique_ptr<LoadedPlugin> plugin = MakeInstance(library, &error);
    if (!plugin)
        return Fail(error);
    std::unique_ptr<EditorWindow> window = EditorWindow::Open(*plugin, &error);
    if (!window)
        return Fail("no editor: " + error);
    window->Idle(std::chrono::milliseconds(300));
    Abandon(std::move(window));
    Abandon(std::move(plugin));
    Done();
    std::exit(kHostExitStatus);
}

#if !defined(_WIN32)
// A host that destroys its window with the editor still in it, then closes the editor, with
// Xlib's default error handler in place (a host that installs none): the plug-in's requests for
// its vanished window fail, and Xlib ends the process with exit(1) on the plug-in's GUI thread,
// where the X error arrives, while the host's thread waits inside effEditClose.
int XErrorEndsTheHostOnTheGuiThread(const std::string& path)
{
    Library library = Open(path);
    std::string error;
    std::unique_ptr<LoadedPlugin> plugin = MakeInstance(library, &error);
    if (!plugin)
        return Fail(error);
    std::unique_ptr<EditorWindow> window = EditorWindow::Open(*plugin, &error);
    if (!window)
        return Fail("no editor: " + error);
    window->Idle(std::chrono::milliseconds(300));
    Done();
    XSetErrorHandler(nullptr);
    XDestroyWindow(window->Connection(), window->Window());
    XSync(window->Connection(), False);
    plugin->Dispatch(effEditClose);
    return Fail("the editor closed on a destroyed window without an X error");
}

// A state load that names MIDI ports which exist but cannot be opened, so a box is due, with
// no X server to show it on. For TorvoMorvane (its chunk names both ports).
int BoxWithoutDisplay(const std::string& path)
{
    std::unique_ptr<librarian_test::InactivePeer> peer;
    try {
        peer = std::make_unique<librarian_test::InactivePeer>();
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    Library library = Open(path);
    std::string error;
    std::unique_ptr<LoadedPlugin> plugin = MakeInstance(library, &error);
    if (!plugin)
        return Fail(error);
    plugin->SetChunk(librarian_test::MakeChunk({}, peer->OutputPortName(), peer->InputPortName()));
    // effClose goes through the GUI thread after everything handed to it before, the box too.
    plugin.reset();
    torvohost::ClosePluginLibrary(library.handle);
    Done();
    return 0;
}

// A Virus plug-in playing to the synthesizer when the JACK server dies under it (a server of the
// case's own, killed as a crash ends it): the host goes on with notes, parameter changes and a
// state load, keeps what it saved, and then exits with the instance still open. Nothing of this
// may hang or crash the host; the worst time of a call is printed for whoever reads the log.
int ServerKilledMidSession(const std::string& path)
{
    auto server = std::make_unique<PrivateJackServer>();
    if (!server->Start())
        return Fail("no JACK server of the case's own started");
    auto synth = std::make_unique<virussim::VirusSimulator>();
    synth->SetAnswersRequests(false);
    Library library = Open(path);
    std::string error;
    std::unique_ptr<LoadedPlugin> plugin = MakeInstance(library, &error);
    if (!plugin)
        return Fail(error);
    const bool librarian = plugin->Effect()->numParams == 0;
    const std::vector<uint8_t> state =
        librarian ? librarian_test::MakeChunk({librarian_test::MakeDump(0, "Before")}, synth->OutputPortName(),
                                              synth->InputPortName())
                  : virusti_test::Chunk(synth->OutputPortName(), synth->InputPortName(), 2,
                                        virussim::VirusSimulator::Dump(2));
    plugin->SetChunk(state);
    if (!synth->WaitForReceived(2, std::chrono::seconds(30)))
        return Fail("the synthesizer never heard from the plug-in");
    const std::vector<uint8_t> saved = plugin->GetChunk();

    server->Kill();
    double worstMs = 0.0;
    auto timed = [&](auto&& call) {
        const auto start = std::chrono::steady_clock::now();
        call();
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    float left[256] = {}, right[256] = {};
    float* buffers[2] = {left, right};
    // Far more than RtMidi's ring for the server holds, which nothing drains any more.
    for (int block = 0; block < 2000; ++block) {
        timed([&] { plugin->ProcessBlock(buffers, buffers, 256, {torvohost::NoteOn(0, 0, 60, 100), torvohost::NoteOff(128, 0, 60)}); });
        if (!librarian)
            timed([&] { plugin->SetParameter(block % 240, float(block % 2)); });
    }
    timed([&] { plugin->SetChunk(saved); });
    if (plugin->GetChunk() != saved)
        return Fail("the state saved before the server died is not what the plug-in saves after it");
    std::printf("worst call after the server died: %.1f ms\n", worstMs);
    synth.reset();
    // Where servers share the machine's registry, the killed one's slot is freed again.
    server.reset();
    Done();
    Abandon(std::move(plugin));
    std::exit(kHostExitStatus);
}
#endif

const HostileCase cases[] = {
    {"unload-without-close", &UnloadWithoutClose},
    {"unload-with-editor-open", &UnloadWithEditorOpen},
    {"second-entry-point-left-open", &SecondEntryPointLeftOpen},
    {"load-again-after-unload", &LoadAgainAfterUnload},
    {"exit-with-instance", &ExitWithInstance},
    {"exit-while-processing", &ExitWhileProcessing},
    {"exit-with-editor", &ExitWithEditor},
#if !defined(_WIN32)
    {"x-error-ends-the-host-on-the-gui-thread", &XErrorEndsTheHostOnTheGuiThread},
    {"box-without-display", &BoxWithoutDisplay},
    {"server-killed-mid-session", &ServerKilledMidSession},
#endif
    // A new case: its body above (ending in Done() and a status), its row here, and its rows in
    // HostileHostTest.cpp with the status and output the test expects. A case that needs a JACK
    // server it may kill starts one of its own in the body (PrivateJackServer).
};

}  // namespace

const HostileCase* FindCase(const std::string& name)
{
    for (const HostileCase& c : cases)
        if (name == c.name)
            return &c;
    return nullptr;
}

}  // namespace hostile
