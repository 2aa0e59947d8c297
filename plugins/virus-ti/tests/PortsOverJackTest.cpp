// TorvoVirusTi's MIDI ports over JACK, with the simulated synthesizer on the other side: ports
// chosen by name, the sequencer-mode message after every opening, the one warning box for
// ports that cannot be opened, a requested patch coming back, and the two rules that keep the
// input thread from deadlocking with the plug-in's lock.
#include <jack/jack.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <unistd.h>

#include "ErrorBoxRecorder.h"
#include "JackTestSupport.h"
#include "VirusTiTestSupport.h"

using namespace virusti_test;
using namespace std::chrono_literals;

namespace {

const std::string kInputFailure = "TorvoVirusTi: Could not open MIDI input device. Patch receiving will be disabled.";
const std::string kOutputFailure =
    "TorvoVirusTi: Could not open MIDI output device. All communication with the Virus will be disabled.";

std::string Upper(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class PortsOverJack : public WithSimulator {
protected:
    void OpenBoth()
    {
        plugin.SetOutputPortName(synth->InputPortName());
        plugin.SetInputPortName(synth->OutputPortName());
        ASSERT_TRUE(plugin.IsOutputOpen());
        ASSERT_TRUE(plugin.IsInputOpen());
    }

    size_t CountReceived(const Bytes& message) const
    {
        size_t count = 0;
        for (const auto& m : synth->Received())
            count += m.bytes == message;
        return count;
    }

    testing_support::ErrorBoxRecorder boxes;
    RecordingHost host;
    TorvoVirusTi plugin{&host};
};

TEST_F(PortsOverJack, OutputNameOpensThePortAndSequencerModeGoesFirst)
{
    synth->SetAnswersRequests(false);
    plugin.SetOutputPortName(synth->InputPortName());
    EXPECT_TRUE(plugin.IsOutputOpen());
    EXPECT_FALSE(plugin.IsInputOpen());
    ASSERT_TRUE(synth->WaitForReceived(1));
    EXPECT_EQ(synth->Received()[0].bytes, kSequencerMode);

    // The same name again reopens nothing: the next message is the request sent after it.
    plugin.SetOutputPortName(synth->InputPortName());
    plugin.RequestPatch();
    ASSERT_TRUE(synth->WaitForReceived(2));
    EXPECT_EQ(synth->Received()[1].bytes, SingleRequest(0));

    // The input's name reopens both ports: sequencer mode once more.
    plugin.SetInputPortName(synth->OutputPortName());
    EXPECT_TRUE(plugin.IsInputOpen());
    EXPECT_TRUE(plugin.IsOutputOpen());
    ASSERT_TRUE(synth->WaitForReceived(3));
    EXPECT_EQ(synth->Received()[2].bytes, kSequencerMode);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(PortsOverJack, NamesThatMatchNoPortOpenNothingAndShowNoBox)
{
    struct Case {
        const char* what;
        std::string in, out;
    };
    const Case cases[] = {
        {"unknown names", "no such port", "no such port either"},
        // Each of the synthesizer's ports exists, but in the other direction.
        {"names of the other direction", synth->InputPortName(), synth->OutputPortName()},
        {"the names in capitals", Upper(synth->OutputPortName()), Upper(synth->InputPortName())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plugin.SetInputPortName(c.in);
        plugin.SetOutputPortName(c.out);
        EXPECT_FALSE(plugin.IsInputOpen());
        EXPECT_FALSE(plugin.IsOutputOpen());
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    plugin.NoteOn(0, 60, 100);  // dropped: no output

    plugin.SetOutputPortName(synth->InputPortName());
    plugin.NoteOn(0, 61, 100);
    ASSERT_TRUE(synth->WaitForReceived(2));
    const auto received = synth->Received();
    EXPECT_EQ(received[0].bytes, kSequencerMode) << "nothing arrived before the output opened";
    EXPECT_EQ(received[1].bytes, (Bytes{0x90, 61, 100}));
}

// One reopening, one box: every port that failed, the input first, each with its error.
TEST_F(PortsOverJack, PortsThatCannotBeOpenedGiveOneBox)
{
    UnresponsiveSynth dead;
    ASSERT_TRUE(dead.Ready());
    const std::string inputError = kInputFailure + "\nError: could not connect to MIDI port " + dead.OutputPortName() + "\n";
    const std::string outputError = kOutputFailure + "\nError: could not connect to MIDI port " + dead.InputPortName() + "\n";
    struct Case {
        const char* what;
        std::string in, out;
        std::string text;
        bool inputOpen, outputOpen;
    };
    const Case cases[] = {
        {"both fail", dead.OutputPortName(), dead.InputPortName(), inputError + outputError, false, false},
        {"input fails", dead.OutputPortName(), synth->InputPortName(), inputError, false, true},
        {"output fails", synth->OutputPortName(), dead.InputPortName(), outputError, true, false},
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        synth->ClearReceived();
        // The chunk sets both names at once: a single reopening.
        plugin.LoadState(Chunk(c.in, c.out, 0, {}));
        const auto shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), seen + 1);
        EXPECT_EQ(shown.back().title, "Error");
        EXPECT_EQ(shown.back().text, c.text);
        seen = shown.size();
        EXPECT_EQ(plugin.IsInputOpen(), c.inputOpen);
        EXPECT_EQ(plugin.IsOutputOpen(), c.outputOpen);
        if (c.outputOpen) {
            ASSERT_TRUE(synth->WaitForReceived(1));
            EXPECT_EQ(synth->Received()[0].bytes, kSequencerMode);
        }
    }
}

TEST_F(PortsOverJack, RecvBringsTheSelectedPartsPatchAndSendUploadsIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenBoth());
    plugin.part.store(7);
    EXPECT_TRUE(plugin.RequestPatch());
    ASSERT_TRUE(host.WaitForCalls(240)) << "no dump came back";
    EXPECT_EQ(CountReceived(SingleRequest(7)), 1u);

    const Bytes dump = virussim::VirusSimulator::Dump(7);
    {
        const juce::ScopedLock hold(plugin.lock);
        EXPECT_EQ(plugin.patch.data, dump);
        EXPECT_EQ(plugin.patch.GetName(), "SimPart-07");
        EXPECT_EQ(plugin.patch.program, 7);
    }
    const auto calls = host.Calls();
    ASSERT_EQ(calls.size(), 240u);
    for (int i = 0; i < 240; ++i) {
        const float expected = ReceivedByteValue(dump[9 + size_t(ParameterKey(virusParameters[i]))]);
        ASSERT_EQ(plugin.GetParameter(i), expected) << "row " << i;
        ASSERT_EQ(calls[size_t(i)].index, i);
        ASSERT_EQ(calls[size_t(i)].value, expected);
    }

    synth->ClearReceived();
    plugin.part.store(3);
    EXPECT_TRUE(plugin.SendPatch());
    ASSERT_TRUE(synth->WaitForReceived(1));
    Bytes uploaded = dump;
    uploaded[8] = 3;
    EXPECT_EQ(synth->Received()[0].bytes, uploaded);
}

// A state without a patch, loaded over one with a patch (a host's undo, a preset, an A/B
// comparison), reopens the ports and uploads nothing: the earlier patch is gone.
TEST_F(PortsOverJack, AStateWithoutAPatchLoadedOverOneWithAPatchUploadsNothing)
{
    synth->SetAnswersRequests(false);
    const Bytes marker = {0xF0, 0x7D, 0x01, 0xF7};
    auto receivedUpToMarker = [&] {
        plugin.Send(marker.data(), int(marker.size()));
        std::vector<std::string> messages;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            messages.clear();
            for (const auto& m : synth->Received())
                messages.push_back(Hex(m.bytes));
            if (!messages.empty() && messages.back() == Hex(marker))
                break;
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_TRUE(!messages.empty() && messages.back() == Hex(marker)) << "the marker never came";
        if (!messages.empty() && messages.back() == Hex(marker))
            messages.pop_back();
        return messages;
    };
    const std::string in = synth->OutputPortName(), out = synth->InputPortName();
    const Bytes dump = virussim::VirusSimulator::Dump(5);
    plugin.LoadState(Chunk(in, out, 5, dump));
    EXPECT_EQ(receivedUpToMarker(), (std::vector<std::string>{Hex(kSequencerMode), Hex(dump)}));
    synth->ClearReceived();

    plugin.LoadState(Chunk(in, out, 5, {}));
    EXPECT_EQ(receivedUpToMarker(), std::vector<std::string>{Hex(kSequencerMode)});
    EXPECT_EQ(Hex(plugin.SaveState()), Hex(Chunk(in, out, 5, {})));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Two threads reopening at once (the editor's selectors, a state load) take turns: neither
// sees the other's half-open port, so nothing fails and every opening puts the synthesizer
// into sequencer mode.
TEST_F(PortsOverJack, ReopeningFromTwoThreadsTakesTurns)
{
    ASSERT_NO_FATAL_FAILURE(OpenBoth());
    synth->SendControlChange(0, 10, 1);  // keeps the input busy meanwhile
    constexpr int kRounds = 12;
    auto reopen = [&] {
        for (int i = 0; i < kRounds; ++i) {
            plugin.ReopenPorts();
            synth->SendControlChange(0, 10, i);
        }
    };
    std::thread editor(reopen);
    std::thread dispatcher(reopen);
    editor.join();
    dispatcher.join();

    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(plugin.IsInputOpen());
    EXPECT_TRUE(plugin.IsOutputOpen());
    const size_t openings = 2 + 2 * kRounds;
    ASSERT_TRUE(synth->WaitForReceived(openings));
    EXPECT_EQ(CountReceived(kSequencerMode), openings);

    synth->SendControlChange(4, 10, 127);
    EXPECT_TRUE(host.WaitForReport(1, 1.0f)) << "the input works after the last reopening";
}

// The synthesizer keeps sending while the ports reopen (a user choosing a port while turning
// the synthesizer's knobs). On JACK the input callback runs inside the server's process cycle,
// and while it waits for the plug-in's lock no cycle ends; the output's opening and closing
// wait for cycles. No reopening may fail for that.
TEST_F(PortsOverJack, ReopeningWhileTheSynthesizerKeepsSending)
{
    ASSERT_NO_FATAL_FAILURE(OpenBoth());
    std::atomic<bool> sending{true};
    std::thread synthesizer([&] {
        for (int i = 0; sending; ++i) {
            synth->SendDump(0);
            synth->SendControlChange(0, 10, i % 128);
            std::this_thread::sleep_for(3ms);
        }
    });
    for (int i = 0; i < 10; ++i)
        plugin.ReopenPorts();
    sending = false;
    synthesizer.join();
    for (const auto& box : boxes.Boxes())
        ADD_FAILURE() << box.text;
    EXPECT_TRUE(plugin.IsInputOpen());
    EXPECT_TRUE(plugin.IsOutputOpen());
}

// The input thread waits for the plug-in's lock in the middle of a received patch; a reopening
// starts while another thread holds the lock and then lets it go. The reopening must close the
// input without holding the lock, or it and the input thread would wait for each other.
TEST_F(PortsOverJack, ReopeningWhileTheInputThreadWaitsForTheLock)
{
    ASSERT_NO_FATAL_FAILURE(OpenBoth());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        host.Clear();
        std::future<void> reopened;
        {
            const juce::ScopedLock hold(plugin.lock);
            synth->SendDump(0);
            std::this_thread::sleep_for(100ms);  // the dump has arrived and its callback waits
            reopened = std::async(std::launch::async, [&] { plugin.ReopenPorts(); });
            std::this_thread::sleep_for(30ms);
        }
        if (reopened.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "the reopening and the input thread wait for each other";
            std::abort();  // both threads are stuck for good
        }
        EXPECT_TRUE(plugin.IsInputOpen());
        EXPECT_EQ(host.Calls().size(), 240u) << "the dump that was waiting was applied whole";
    }
}

// Destroying the plug-in while patches keep arriving: the input closes before anything else.
TEST_F(PortsOverJack, DestroyedWhilePatchesArrive)
{
    for (int round = 0; round < 4; ++round) {
        RecordingHost h;
        auto p = std::make_unique<TorvoVirusTi>(&h);
        p->SetOutputPortName(synth->InputPortName());
        p->SetInputPortName(synth->OutputPortName());
        ASSERT_TRUE(p->IsInputOpen());
        for (int i = 0; i < 10; ++i)
            synth->SendDump(0);
        ASSERT_TRUE(h.WaitForCalls(1));
        p.reset();
    }
}

}  // namespace
