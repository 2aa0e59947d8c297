// The plug-in object with real RtMidi ports on the JACK server, against the simulated Virus
// TI: requests and the dumps that answer them, uploads, the SysEx-only way out, reopening the
// ports, and the boxes for ports that fail to open (ports of a JACK client that never
// activated, which the server refuses to connect).
#include "ErrorBoxRecorder.h"
#include "InactivePeer.h"
#include "JackTestSupport.h"
#include "LibrarianTestSupport.h"
#include "MidiInputPort.h"
#include "MidiOutputPort.h"

namespace {

using namespace librarian_test;
using virussim::VirusSimulator;

// A message of our own that nothing else sends: once it arrived, everything sent before it has.
const Bytes kMarker = {0xF0, 0x7D, 0x01, 0xF7};

const char* const kInputText =
    "TorvoVirus: Could not open MIDI input device. Virus TI Synth must not be opened by the host! "
    "Patch receiving will be disabled.";
const char* const kOutputText =
    "TorvoVirus: Could not open MIDI output device. Virus TI Synth must not be opened by the host! "
    "All communication with the Virus will be disabled.";

class LibrarianOverJack : public WithSimulator {
protected:
    // Names the simulator's ports, the input first, so the output opens (and the sequencer-mode
    // message goes out) once; then forgets what the simulator received.
    void Connect(TorvoVirus& plugin)
    {
        plugin.SetInputPortName(synth->OutputPortName());
        plugin.SetOutputPortName(synth->InputPortName());
        ASSERT_TRUE(plugin.IsInputOpen());
        ASSERT_TRUE(plugin.IsOutputOpen());
        ASSERT_TRUE(synth->WaitForReceived(1));
        ASSERT_EQ(synth->Received()[0].bytes, kSequencerMode);
        synth->ClearReceived();
    }

    // What the simulator received up to the marker, which `plugin` sends now.
    std::vector<Bytes> ReceivedUpToMarker(TorvoVirus& plugin)
    {
        plugin.Send(kMarker.data(), static_cast<int>(kMarker.size()));
        std::vector<Bytes> messages;
        WaitUntil([&] {
            messages.clear();
            for (const auto& m : synth->Received())
                messages.push_back(m.bytes);
            return !messages.empty() && messages.back() == kMarker;
        });
        EXPECT_FALSE(messages.empty());
        if (!messages.empty() && messages.back() == kMarker)
            messages.pop_back();
        return messages;
    }

    static Bytes Request(int part) { return {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x30, 0x00, uint8_t(part), 0xF7}; }
};

TEST_F(LibrarianOverJack, RequestedPatchLandsInItsSlotAndEachDumpRefreshesOnce)
{
    StdoutCapture out;
    TorvoVirus plugin;
    auto editor = MakeEditorOnMessageThread();
    HALCYR::RunOnMessageThread([&] { plugin.RegisterEditor(editor.get()); });
    ASSERT_NO_FATAL_FAILURE(Connect(plugin));

    const int parts[] = {0, 5, 15};
    for (size_t i = 0; i < 3; ++i) {
        const int k = parts[i];
        EXPECT_TRUE(plugin.RequestPatch(k));
        EXPECT_TRUE(WaitUntil([&] { return plugin.GetPatch(k).data == VirusSimulator::Dump(k); })) << k;
        EXPECT_EQ(plugin.GetPatch(k).GetName(), VirusSimulator::PatchName(k));
        EXPECT_EQ(plugin.GetPatch(k).program, k);
        EXPECT_EQ(out.WaitForCount(kRefreshLine, static_cast<int>(i + 1)), static_cast<int>(i + 1));
    }
    DrainMessageThread();
    EXPECT_EQ(out.Count(kRefreshLine), 3);
    EXPECT_EQ(editor->refreshes, 3);
    EXPECT_EQ(editor->offMessageThread, 0);
    for (int k = 0; k < 16; ++k) {
        if (k != 0 && k != 5 && k != 15) {
            EXPECT_TRUE(plugin.GetPatch(k).data.empty()) << k;
        }
    }
    EXPECT_EQ(ReceivedUpToMarker(plugin), (std::vector<Bytes>{Request(0), Request(5), Request(15)}));

    HALCYR::RunOnMessageThread([&] { plugin.UnregisterEditor(editor.get()); });
    DeleteOnMessageThread(editor);
}

TEST_F(LibrarianOverJack, DumpForNoSlotChangesNothingAndPrintsNothing)
{
    StdoutCapture out;
    TorvoVirus plugin;
    ASSERT_NO_FATAL_FAILURE(Connect(plugin));
    for (int part : {16, 0x7F}) {
        Bytes dump = VirusSimulator::Dump(3);
        dump[8] = static_cast<uint8_t>(part);
        synth->SendRaw(dump);
    }
    synth->SendDump(2);  // sent after them, so stored after them
    ASSERT_TRUE(WaitUntil([&] { return !plugin.GetPatch(2).data.empty(); }));
    EXPECT_EQ(out.WaitForCount(kRefreshLine, 1), 1);
    DrainMessageThread();
    EXPECT_EQ(out.Count(kRefreshLine), 1);
    for (int k = 0; k < 16; ++k) {
        if (k != 2) {
            EXPECT_TRUE(plugin.GetPatch(k).data.empty()) << k;
        }
    }
}

TEST_F(LibrarianOverJack, UploadCarriesTheSlotNumberAndEmptySlotsSendNothing)
{
    TorvoVirus plugin;
    ASSERT_NO_FATAL_FAILURE(Connect(plugin));
    const Bytes dump = VirusSimulator::Dump(5);
    plugin.SetPatch(2, PatchOf(dump));
    VirusPatch shortPatch;
    const Bytes eight(dump.begin(), dump.begin() + 8);
    shortPatch.SetData(eight.data(), 8);
    plugin.SetPatch(8, shortPatch);

    plugin.SendPatch(7);  // empty
    plugin.SendPatch(8);  // 8 bytes: no part byte to set
    plugin.SendPatch(2);
    Bytes expected = dump;
    expected[8] = 0x02;
    EXPECT_EQ(ReceivedUpToMarker(plugin), std::vector<Bytes>{expected});
    EXPECT_EQ(plugin.GetPatch(2).data, dump) << "the slot keeps its own part byte";
}

// A state loaded over another one (a host's undo, a preset, an A/B comparison) uploads its own
// slots and nothing of the earlier state's: its empty slots send nothing.
TEST_F(LibrarianOverJack, AStateLoadedOverAnotherUploadsOnlyItsOwnSlots)
{
    TorvoVirus plugin;
    const std::string in = synth->OutputPortName(), out = synth->InputPortName();
    std::vector<Bytes> full;
    for (int k = 0; k < 16; ++k)
        full.push_back(VirusSimulator::Dump(k));
    plugin.LoadState(MakeChunk(full, in, out));
    ASSERT_TRUE(synth->WaitForReceived(2 + 16));
    ASSERT_EQ(ReceivedUpToMarker(plugin).size(), 2u + 16u);
    synth->ClearReceived();

    std::vector<Bytes> two(16);
    two[3] = full[3];
    two[12] = full[12];
    plugin.LoadState(MakeChunk(two, in, out));
    EXPECT_EQ(ReceivedUpToMarker(plugin), (std::vector<Bytes>{kSequencerMode, kSequencerMode, two[3], two[12]}));
    EXPECT_EQ(plugin.SaveState(), MakeChunk(two, in, out));
}

TEST_F(LibrarianOverJack, OnlySysExLeavesThePlugIn)
{
    TorvoVirus plugin;
    ASSERT_NO_FATAL_FAILURE(Connect(plugin));
    const Bytes mode = kSequencerMode;
    const std::vector<Bytes> messages = {
        {}, {0x90, 0x3C, 0x64}, {0xB0, 0x07, 0x64}, {0xF7}, {0xFE}, mode, {0xF0, 0x7D, 0x02, 0xF7}};
    for (const Bytes& m : messages)
        plugin.Send(m.data(), static_cast<int>(m.size()));
    EXPECT_EQ(ReceivedUpToMarker(plugin), (std::vector<Bytes>{mode, {0xF0, 0x7D, 0x02, 0xF7}}));

    // With the output closed, nothing at all.
    synth->ClearReceived();
    plugin.SetOutputPortName("");
    EXPECT_FALSE(plugin.IsOutputOpen());
    plugin.Send(mode.data(), static_cast<int>(mode.size()));
    EXPECT_TRUE(plugin.RequestPatch(4)) << "a request into a closed port is no failure";
    plugin.SetOutputPortName(synth->InputPortName());
    EXPECT_EQ(ReceivedUpToMarker(plugin), std::vector<Bytes>{mode}) << "only the reopening's own message";
}

TEST_F(LibrarianOverJack, EveryReopeningReopensBothPortsAndSendsTheSequencerModeAgain)
{
    testing_support::ErrorBoxRecorder boxes;
    TorvoVirus plugin;
    ASSERT_NO_FATAL_FAILURE(Connect(plugin));
    MidiInputPort lister("lister", 1);
    EXPECT_EQ(plugin.FindPort(true), FindPort(lister, synth->OutputPortName()));

    plugin.SetInputPortName(synth->OutputPortName());  // the name it already has
    plugin.SetOutputPortName(synth->InputPortName());
    EXPECT_TRUE(plugin.IsInputOpen());
    EXPECT_TRUE(plugin.IsOutputOpen());
    EXPECT_EQ(ReceivedUpToMarker(plugin), (std::vector<Bytes>{kSequencerMode, kSequencerMode}));

    // Still listening after being reopened.
    synth->SendDump(6);
    EXPECT_TRUE(WaitUntil([&] { return plugin.GetPatch(6).data == VirusSimulator::Dump(6); }));

    // A name that is not listed closes that port without a word.
    plugin.SetInputPortName("no such port");
    EXPECT_EQ(plugin.FindPort(true), -1);
    EXPECT_FALSE(plugin.IsInputOpen());
    EXPECT_TRUE(plugin.IsOutputOpen());
    DrainMessageThread();
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The texts of the boxes and their order among the messages sent, for each combination of
// ports that open or fail. On the message thread every box is modal, so it returns before
// the reopening goes on; the log puts boxes and sends in one order.
TEST_F(LibrarianOverJack, BoxesForEachCombinationOfFailingPorts)
{
    InactivePeer dead;
    // The link's own text for each failure, from an opening that fails the same way.
    auto failureOf = [](auto& port, const std::string& name) {
        const int index = FindPort(port, name);
        try {
            port.OpenPort(static_cast<unsigned>(index), "probe");
        } catch (const RtMidiError& error) {
            return std::string(error.what());
        }
        return std::string("(opened)");
    };
    MidiInputPort probeIn("probe", 1);
    MidiOutputPort probeOut("probe");
    const std::string inBox = FailureText(kInputText, failureOf(probeIn, dead.OutputPortName()));
    const std::string outBox = FailureText(kOutputText, failureOf(probeOut, dead.InputPortName()));
    ASSERT_NE(inBox.find("Error: "), std::string::npos);

    struct Row {
        bool inputFails;
        bool outputFails;
        std::vector<std::string> log;
    };
    const Row rows[] = {
        {false, false, {"send 11"}},
        {true, false, {"box " + inBox, "send 11", "box " + inBox}},
        {false, true, {"box " + outBox}},
        {true, true, {"box " + inBox, "box " + inBox + outBox}},
    };
    for (const Row& row : rows) {
        std::mutex logLock;
        std::vector<std::string> log;
        auto append = [&](const std::string& entry) {
            std::lock_guard<std::mutex> hold(logLock);
            log.push_back(entry);
        };
        RecordingVirus plugin(true);
        HALCYR::SetErrorBoxHandler([&](const std::string&, const std::string& text) { append("box " + text); });
        HALCYR::RunOnMessageThread([&] {
            plugin.SetInputPortName(row.inputFails ? dead.OutputPortName() : synth->OutputPortName());
            {
                std::lock_guard<std::mutex> hold(logLock);
                log.clear();
            }
            plugin.SetLog(append);
            plugin.SetOutputPortName(row.outputFails ? dead.InputPortName() : synth->InputPortName());
            plugin.SetLog(nullptr);
        });
        HALCYR::SetErrorBoxHandler(nullptr);
        EXPECT_EQ(log, row.log) << "input fails " << row.inputFails << ", output fails " << row.outputFails;
        EXPECT_EQ(plugin.IsInputOpen(), !row.inputFails);
        EXPECT_EQ(plugin.IsOutputOpen(), !row.outputFails);
        if (!row.outputFails) {
            EXPECT_EQ(ReceivedUpToMarker(plugin), std::vector<Bytes>{kSequencerMode});
        }
        synth->ClearReceived();
    }
}

// From the host's thread the boxes go to the message thread and the reopening does not wait
// for them: it returns while the message thread is still busy.
TEST_F(LibrarianOverJack, BoxesAskedForOffTheMessageThreadDoNotHoldTheCallerUp)
{
    InactivePeer dead;
    testing_support::ErrorBoxRecorder boxes;
    TorvoVirus plugin;
    {
        MessageThreadHold busy;
        plugin.SetInputPortName(dead.OutputPortName());
        plugin.SetOutputPortName(dead.InputPortName());
        EXPECT_TRUE(boxes.Boxes().empty());
    }
    ASSERT_TRUE(boxes.WaitFor(4));
    DrainMessageThread();
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 4u);  // input alone; then input alone, input and output
    for (const auto& box : shown) {
        EXPECT_EQ(box.title, "Error");
        EXPECT_TRUE(box.onMessageThread);
    }
    EXPECT_EQ(shown[0].text.rfind(kInputText, 0), 0u);
    EXPECT_EQ(shown[1].text, shown[0].text);
    EXPECT_EQ(shown[2].text, shown[0].text);
    EXPECT_EQ(shown[3].text.rfind(shown[0].text + kOutputText + std::string("\nError: "), 0), 0u);
    EXPECT_FALSE(plugin.IsInputOpen());
    EXPECT_FALSE(plugin.IsOutputOpen());
}

TEST_F(LibrarianOverJack, SequencerModeMessageThatFailsIsReportedAndTheOutputStaysOpen)
{
    testing_support::ErrorBoxRecorder boxes;
    FailingVirus plugin;
    plugin.SetOutputPortName(synth->InputPortName());
    ASSERT_TRUE(boxes.WaitFor(1));
    DrainMessageThread();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{FailureText(
                                 "TorvoVirus: Error while setting the synth into sequencer mode.", FailingVirus::kWhat)});
    EXPECT_EQ(plugin.attempts, 1);
    EXPECT_TRUE(plugin.IsOutputOpen());
}

}  // namespace
