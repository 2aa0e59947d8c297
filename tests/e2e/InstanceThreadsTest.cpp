// Hosts load projects and scan plug-ins on worker threads, several at a time: eight threads make
// and close instances of one deliverable through VSTPluginMain and effClose at once, some of them
// with an editor open in a host window (then closed before the plug-in, or left for effClose to
// close). The framework's set of instances and its GUI thread are shared by all of them.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeliverablePaths.h"
#include "EditorHost.h"
#include "HeadlessHost.h"

using torvohost::EditorWindow;
using torvohost::LoadedPlugin;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 20;

// Generous for ThreadSanitizer on a loaded machine; a hang is what it catches.
constexpr auto kHangBound = std::chrono::minutes(4);

struct Library {
    explicit Library(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (handle != nullptr)
            entry = reinterpret_cast<LoadedPlugin::EntryPoint>(dlsym(handle, "VSTPluginMain"));
    }
    ~Library()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
    void* handle = nullptr;
    LoadedPlugin::EntryPoint entry = nullptr;
};

// How a thread treats the instances it makes.
enum class Editor { none, closedFirst, leftForEffClose };

struct Outcome {
    std::atomic<int> made{0};
    std::atomic<int> failures{0};
    std::mutex lock;
    std::string firstFailure;
    void Fail(const std::string& why)
    {
        ++failures;
        std::lock_guard<std::mutex> hold(lock);
        if (firstFailure.empty())
            firstFailure = why;
    }
};

// Between two instances of a thread, pauses of different lengths: now and then every thread is
// between two instances at once, so the last close stops the GUI side while another thread
// already makes its next instance, which must wait for that stop and start it again.
void Pause(int thread, int round)
{
    std::this_thread::sleep_for(std::chrono::microseconds(700 * ((thread + round) % 4)));
}

void MakeAndClose(LoadedPlugin::EntryPoint entry, Editor editor, int thread, Outcome& outcome)
{
    std::vector<std::vector<float>> input(2, std::vector<float>(256, 0.25f));
    for (int round = 0; round < kRounds; ++round) {
        std::string error;
        std::unique_ptr<LoadedPlugin> plugin = LoadedPlugin::FromEntryPoint(entry, &error);
        if (!plugin) {
            outcome.Fail("thread " + std::to_string(thread) + ": " + error);
            return;
        }
        ++outcome.made;
        plugin->Render(input, 64, {torvohost::NoteOn(5, 0, 60 + thread, 100)});
        if (editor == Editor::none) {
            plugin.reset();
            Pause(thread, round);
            continue;
        }
        std::unique_ptr<EditorWindow> window = EditorWindow::Open(*plugin, &error, 20 + 30 * thread, 20);
        if (!window) {
            outcome.Fail("thread " + std::to_string(thread) + ": no editor: " + error);
            return;
        }
        window->Idle(std::chrono::milliseconds(10));
        if (editor == Editor::closedFirst) {
            window.reset();
            plugin.reset();
        } else {
            // effClose with the editor open; the host window goes afterwards.
            plugin->Close();
            window.reset();
            plugin.reset();
        }
        Pause(thread, round);
    }
}

// Runs the threads and waits for them, at most kHangBound: a thread stuck in the framework
// cannot be joined, so then the whole test program ends with the reason.
void RunThreads(LoadedPlugin::EntryPoint entry, const std::vector<Editor>& editors, Outcome& outcome)
{
    std::mutex doneLock;
    std::condition_variable doneChanged;
    int done = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            MakeAndClose(entry, editors[size_t(t)], t, outcome);
            std::lock_guard<std::mutex> hold(doneLock);
            ++done;
            doneChanged.notify_all();
        });
    std::unique_lock<std::mutex> hold(doneLock);
    if (!doneChanged.wait_for(hold, kHangBound, [&] { return done == kThreads; })) {
        std::fprintf(stderr, "%d of %d threads still making and closing instances after %d s: hung\n",
                     kThreads - done, kThreads,
                     int(std::chrono::duration_cast<std::chrono::seconds>(kHangBound).count()));
        std::fflush(stderr);
        std::abort();
    }
    hold.unlock();
    for (auto& t : threads)
        t.join();
}

class InstanceThreads : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // The Virus plug-ins' ports on a MIDI system that cannot start here (no ALSA sequencer):
        // what is under test is the framework, and eight threads of JACK clients would only
        // test the JACK server.
        setenv("TORVO_MIDI_API", "alsa", 1);
        library = std::make_unique<Library>(std::string(TORVO_VST_DIR) + "/" + GetParam() + TORVO_PLUGIN_SUFFIX);
        ASSERT_NE(library->entry, nullptr) << dlerror();
    }
    void TearDown() override { library.reset(); }

    std::unique_ptr<Library> library;
};

TEST_P(InstanceThreads, EightThreadsMakeAndCloseInstancesAtOnce)
{
    Outcome outcome;
    RunThreads(library->entry, std::vector<Editor>(kThreads, Editor::none), outcome);
    EXPECT_EQ(outcome.failures.load(), 0) << outcome.firstFailure;
    EXPECT_EQ(outcome.made.load(), kThreads * kRounds);
}

class InstanceThreadsWithEditors : public InstanceThreads {};

TEST_P(InstanceThreadsWithEditors, SomeWithAnEditorOpen)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs an X server (scripts/test.sh starts Xvfb)";
    {
        std::unique_ptr<LoadedPlugin> probe = LoadedPlugin::FromEntryPoint(library->entry);
        ASSERT_TRUE(probe && (probe->Effect()->flags & effFlagsHasEditor) != 0) << GetParam() << " has no editor";
    }
    torvohost::InstallXErrorHandler();
    const std::vector<Editor> editors = {Editor::closedFirst, Editor::none, Editor::leftForEffClose, Editor::none,
                                         Editor::closedFirst, Editor::none, Editor::leftForEffClose, Editor::none};
    Outcome outcome;
    RunThreads(library->entry, editors, outcome);
    EXPECT_EQ(outcome.failures.load(), 0) << outcome.firstFailure;
    EXPECT_EQ(outcome.made.load(), kThreads * kRounds);
}

std::string Name(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

INSTANTIATE_TEST_SUITE_P(EveryDeliverable, InstanceThreads, ::testing::Values(TORVO_DELIVERABLE_NAMES), Name);
INSTANTIATE_TEST_SUITE_P(EveryEditor, InstanceThreadsWithEditors,
                         ::testing::Values("TorvoSpindra", "TorvoMorvane", "TorvoVirusTi"), Name);

}  // namespace
