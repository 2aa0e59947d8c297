// TorvoVirusTi's editor in a busy session, all at once for a few seconds: the simulated
// synthesizer keeps sending patches and parameter changes to the MIDI input thread, the host's
// thread automates parameters and saves and loads the state (which reopens the ports), and the
// user drags knobs, changes the part and exports and imports patches while the editor's timer
// copies the patch. Built with ThreadSanitizer too; here it must end without a deadlock, with
// the editor showing where the plug-in stands.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "ErrorBoxRecorder.h"
#include "FileDialogAnswerer.h"
#include "VirusSimulator.h"
#include "VirusTiEditorSupport.h"

namespace {

using namespace virusti_editor_test;
using namespace std::chrono_literals;
using virussim::VirusSimulator;

using VirusTiEditorUnderLoad = EditorWindowTest;

TEST_F(VirusTiEditorUnderLoad, TheUserTheHostAndTheSynthesizerAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulator());
    synth->SetAnswersRequests(false);
    const std::string folder = ::testing::TempDir() + "torvo-virus-ti-load-" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/p.viruspatch";
    testing_support::FileDialogAnswerer dialogs;
    testing_support::ErrorBoxRecorder boxes;

    const auto end = std::chrono::steady_clock::now() + 3s;
    auto running = [&] { return std::chrono::steady_clock::now() < end; };
    std::atomic<int> loads{0}, changes{0};
    std::thread host([&] {
        std::mt19937 random(11);
        for (int i = 0; running(); ++i) {
            plugin->SetParameter(int(random() % 240), float(random() % 1000) / 999.0f);
            ++changes;
            if (i % 50 == 49) {
                plugin->SetChunk(plugin->GetChunk());
                ++loads;
            }
            std::this_thread::sleep_for(2ms);
        }
    });
    std::thread synthesizer([&] {
        for (int i = 0; running(); ++i) {
            synth->SendDump(i % 3);
            synth->SendParameterChange(0x70, i % 3, 17, i % 128);
            std::this_thread::sleep_for(15ms);
        }
    });
    int round = 0;
    for (; running(); ++round) {
        const juce::Point<int> knob = KnobCentre(round % 8);
        window->Drag(knob.x, knob.y, knob.x, knob.y + (round % 2 == 0 ? -30 : 30), 6);
        ASSERT_NO_FATAL_FAILURE(Choose(kPartSelector, round % 3 == 0 ? "Part 02" : "Part 01"));
        dialogs.Answer(file);
        Press(kExport);
        dialogs.Answer(file);
        Press(kImport);
        window->Idle(20ms);
    }
    host.join();
    synthesizer.join();

    EXPECT_GT(round, 5);
    EXPECT_GT(loads.load(), 5);
    EXPECT_GT(changes.load(), 300);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text;
    // Once things are quiet the editor catches up with the plug-in.
    window->Idle(300ms);
    EXPECT_TRUE(window->IdleUntil([&] { return NameShown() == Patch().GetName(); })) << NameShown();
    EXPECT_TRUE(window->IdleUntil([&] { return KnobValues() == ParameterValues(); }));
    EXPECT_TRUE(Enabled(kRecv));
    std::filesystem::remove_all(folder);
}

}  // namespace
