// The plug-in object without any MIDI system: its answers to the framework, the slots, the
// registry of editors and what a received patch does.
#include <cstdlib>
#include <cstring>

#include "ErrorBoxRecorder.h"
#include "LibrarianTestSupport.h"
#include "VirusEditor.h"

namespace {

using namespace librarian_test;

// No port of these tests may reach a real MIDI system: JACK under a server name nobody runs.
class WithoutMidiSystem : public ::testing::Environment {
public:
    // googletest calls this once, after main has started the run and before the first test, so
    // each plug-in built in a test body or fixture already sees both variables.
    void SetUp() override
    {
        // The last argument 1 overwrites a value inherited from the shell. Without it, a
        // developer's own setting would win and the tests could reach real ports.
        setenv("TORVO_MIDI_API", "jack", 1);
        // The process id makes the server name differ between test processes running at the same
        // time.
        setenv("JACK_DEFAULT_SERVER", ("torvo-no-server-" + std::to_string(getpid())).c_str(), 1);
    }
};
// The initializer runs before main, which is early enough to register the environment. googletest
// takes ownership of the object and deletes it, so nothing here may.
const auto* const withoutMidiSystem = ::testing::AddGlobalTestEnvironment(new WithoutMidiSystem);

TEST(TorvoVirusObject, NewInstanceHasClosedPortsAndEmptySlots)
{
    testing_support::ErrorBoxRecorder boxes;
    RecordingVirus plugin;
    EXPECT_FALSE(plugin.IsInputOpen());
    EXPECT_FALSE(plugin.IsOutputOpen());
    EXPECT_EQ(plugin.GetInputPortName(), "");
    EXPECT_EQ(plugin.GetOutputPortName(), "");
    for (int slot = 0; slot < 16; ++slot) {
        const VirusPatch patch = plugin.GetPatch(slot);
        EXPECT_EQ(patch.GetName(), "") << slot;
        // -1 stands for "no program", because 0 is a real program number.
        EXPECT_EQ(patch.program, -1) << slot;
        EXPECT_TRUE(patch.data.empty()) << slot;
    }
    // No port anywhere: nothing found, nothing opened, nothing sent, nothing to report.
    EXPECT_EQ(plugin.FindPort(true), -1);
    EXPECT_EQ(plugin.FindPort(false), -1);
    plugin.ReopenPorts();
    EXPECT_FALSE(plugin.IsInputOpen());
    EXPECT_FALSE(plugin.IsOutputOpen());
    // Error boxes come up on the message thread, so the empty list below proves something only
    // once the work queued there has run.
    DrainMessageThread();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(plugin.Sent().empty());
}

TEST(TorvoVirusObject, AnswersToTheFramework)
{
    TorvoVirus plugin;
    int width = 0, height = 0;
    plugin.GetEditorSize(&width, &height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 500);
    // The id is four raw bytes without a terminating zero, hence memcmp instead of a string
    // comparison.
    char id[4] = {};
    plugin.GetUniqueId(id);
    EXPECT_EQ(std::memcmp(id, "\x40\x37\x2A\x30", 4), 0);
    EXPECT_EQ(plugin.GetName(), "TorvoVirus");
    EXPECT_EQ(plugin.GetVendor(), "Torvo");
    EXPECT_TRUE(plugin.IsSynth());
    EXPECT_TRUE(plugin.HasEditor());
    EXPECT_TRUE(plugin.UsesChunks());
    EXPECT_EQ(plugin.GetNumParameters(), 0);
    // The caller owns what CreateEditor returns. The unique_ptr lives inside the lambda, so the
    // editor is both created and destroyed on the message thread.
    HALCYR::RunOnMessageThread([&] {
        std::unique_ptr<juce::Component> editor(plugin.CreateEditor());
        EXPECT_NE(dynamic_cast<VirusEditor*>(editor.get()), nullptr);
    });
    Bytes message{1, 2, 3};
    EXPECT_FALSE(plugin.ReadMessage(message));
    EXPECT_EQ(message, (Bytes{1, 2, 3}));
}

TEST(TorvoVirusObject, ProcessWritesSilenceIntoExactlyTheFramesAsked)
{
    TorvoVirus plugin;
    // Each buffer has 80 samples, more than any count asked for. With 64 frames, samples 0 to 63
    // must become 0.0 and samples 64 to 79 must still hold the 7.0 they were filled with; with 0
    // frames nothing may be written.
    for (int frames : {0, 1, 64}) {
        std::vector<float> inL(80, 0.5f), inR(80, 0.5f), outL(80, 7.0f), outR(80, 7.0f);
        float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        plugin.Process(inputs, outputs, frames);
        for (int i = 0; i < 80; ++i) {
            const float expected = i < frames ? 0.0f : 7.0f;
            ASSERT_EQ(outL[static_cast<size_t>(i)], expected) << frames << " frames, sample " << i;
            ASSERT_EQ(outR[static_cast<size_t>(i)], expected) << frames << " frames, sample " << i;
        }
        EXPECT_EQ(inL, std::vector<float>(80, 0.5f));
    }
}

TEST(TorvoVirusSlots, GetPatchIsACopyAndSetPatchSendsAndRefreshesNothing)
{
    // Declared before the plug-in and therefore destroyed after it, so output from the plug-in's
    // whole life is caught.
    StdoutCapture out;
    RecordingVirus plugin;
    auto editor = MakeEditorOnMessageThread();
    HALCYR::RunOnMessageThread([&] { plugin.RegisterEditor(editor.get()); });

    // The slot and the number inside the dump are independent: slot 4 holds a dump that says 9,
    // and program reads 9 below.
    plugin.SetPatch(4, PatchOf(MakeDump(9, "Strings")));
    VirusPatch copy = plugin.GetPatch(4);
    EXPECT_EQ(copy.GetName(), "Strings");
    EXPECT_EQ(copy.program, 9);
    copy.name = "changed";
    copy.data.clear();
    EXPECT_EQ(plugin.GetPatch(4).GetName(), "Strings");
    EXPECT_EQ(plugin.GetPatch(4).data, MakeDump(9, "Strings"));

    // A refresh would be queued to the message thread, so the queue has to run before a count of
    // zero means anything.
    DrainMessageThread();
    EXPECT_TRUE(plugin.Sent().empty());
    EXPECT_EQ(editor->refreshes, 0);
    EXPECT_EQ(out.Count(kRefreshLine), 0);
    // The registry is given a plain pointer and does not own the editor, so the editor has to be
    // taken out before it is deleted.
    HALCYR::RunOnMessageThread([&] { plugin.UnregisterEditor(editor.get()); });
    DeleteOnMessageThread(editor);
}

// The editor passes rows 0..15 only; anything else must not reach past the slots.
TEST(TorvoVirusSlots, SlotOutsideTheSixteenIsNeverTouched)
{
    RecordingVirus plugin;
    // -1 and 16 are the direct neighbours of the valid range 0 to 15, and 1000 lies far outside
    // it. For each of them GetPatch answers with a patch without data and SendPatch sends nothing.
    for (int slot : {-1, 16, 1000}) {
        plugin.SetPatch(slot, PatchOf(MakeDump(1, "Nowhere")));
        EXPECT_TRUE(plugin.GetPatch(slot).data.empty()) << slot;
        plugin.SendPatch(slot);
    }
    EXPECT_TRUE(plugin.Sent().empty());
    // The real slots are checked too, so an index that was wrapped or clamped, such as 16 landing
    // in slot 0 or 15, would show up here.
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_TRUE(plugin.GetPatch(slot).data.empty()) << slot;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        first = MakeEditorOnMessageThread();
        second = MakeEditorOnMessageThread();
    }
    // Both editors are unregistered whatever the test did with them, which is harmless for one
    // that is not in the registry. This has to come before the deletions because the plug-in
    // outlives the editors.
    void TearDown() override
    {
        HALCYR::RunOnMessageThread([&] {
            plugin.UnregisterEditor(first.get());
            plugin.UnregisterEditor(second.get());
        });
        DeleteOnMessageThread(first);
        DeleteOnMessageThread(second);
    }
    void OnMessageThread(const std::function<void()>& work) { HALCYR::RunOnMessageThread(work); }

    // Member order matters: the capture is built before the plug-in and destroyed after it.
    StdoutCapture out;
    TorvoVirus plugin;
    std::unique_ptr<FakeEditor> first, second;
};

TEST_F(Registry, RefreshPrintsTheLineThenRefreshesEachEditorOnceInAddressOrder)
{
    std::vector<FakeEditor*> order;
    first->order = &order;
    second->order = &order;
    OnMessageThread([&] {
        // Both editors write to the same vector, so it shows the sequence across them and not just
        // the count for each.
        plugin.RegisterEditor(second.get());
        plugin.RegisterEditor(first.get());
        plugin.RegisterEditor(second.get());  // already there: stays there once
        plugin.RefreshAllEditors();
    });
    // The whole captured text is compared, so two editors still give a single line and nothing
    // else may be printed.
    EXPECT_EQ(out.Text(), kRefreshLine);
    EXPECT_EQ(first->refreshes, 1);
    EXPECT_EQ(second->refreshes, 1);
    std::vector<FakeEditor*> ascending = {first.get(), second.get()};
    // std::less gives a total order over pointers, which the built-in < does not promise for
    // separately allocated objects.
    std::sort(ascending.begin(), ascending.end(), std::less<FakeEditor*>());
    EXPECT_EQ(order, ascending);
}

TEST_F(Registry, UnregisteredEditorsAreNotRefreshedButTheLineIsStillWritten)
{
    OnMessageThread([&] {
        plugin.RegisterEditor(first.get());
        plugin.UnregisterEditor(second.get());  // never registered: nothing changes
        plugin.UnregisterEditor(first.get());
        plugin.RefreshAllEditors();
    });
    EXPECT_EQ(out.Count(kRefreshLine), 1);
    EXPECT_EQ(first->refreshes, 0);
    EXPECT_EQ(second->refreshes, 0);
}

TEST_F(Registry, ReceivedPatchIsStoredAndRefreshesEveryEditorOnTheMessageThread)
{
    OnMessageThread([&] {
        plugin.RegisterEditor(first.get());
        plugin.RegisterEditor(second.get());
    });
    // The test's thread plays RtMidi's input thread.
    plugin.OnPatchReceived(3, PatchOf(MakeDump(3, "Pad 3")));
    // There is no wait before this check: the patch is stored on the calling thread before
    // OnPatchReceived returns, and only the refresh is passed on to the message thread.
    EXPECT_EQ(plugin.GetPatch(3).GetName(), "Pad 3");
    EXPECT_EQ(plugin.GetPatch(3).program, 3);
    EXPECT_EQ(out.WaitForCount(kRefreshLine, 1), 1);
    // The line is printed before the editors are refreshed, so seeing it is not enough. Draining
    // lets that refresh finish and would also bring out a surplus second one.
    DrainMessageThread();
    EXPECT_EQ(out.Count(kRefreshLine), 1);
    EXPECT_EQ(first->refreshes, 1);
    EXPECT_EQ(second->refreshes, 1);
    EXPECT_EQ(first->offMessageThread + second->offMessageThread, 0);
}

TEST_F(Registry, EveryStoredDumpRefreshesOnceAndNoneIsMerged)
{
    OnMessageThread([&] { plugin.RegisterEditor(first.get()); });
    {
        // All three are stored while the message thread is busy.
        MessageThreadHold busy;
        // Three dumps for three different slots must give three lines and three refreshes. A
        // single "refresh pending" flag would fold them into one.
        for (int part : {0, 7, 15})
            plugin.OnPatchReceived(part, PatchOf(MakeDump(part, "P")));
    }
    // The hold ended with the block above, so the three queued refreshes can run now.
    DrainMessageThread();
    EXPECT_EQ(out.Count(kRefreshLine), 3);
    EXPECT_EQ(first->refreshes, 3);
}

TEST_F(Registry, DumpForNoSlotChangesNothingAndPrintsNothing)
{
    OnMessageThread([&] { plugin.RegisterEditor(first.get()); });
    // 16 is the first part without a slot. The mask keeps the number inside the dump a 7-bit MIDI
    // data byte, so 255 becomes 127 there, while OnPatchReceived still gets the full 255.
    for (int part : {16, 17, 127, 255})
        plugin.OnPatchReceived(part, PatchOf(MakeDump(part & 0x7F, "Lost")));
    DrainMessageThread();
    EXPECT_EQ(out.Count(kRefreshLine), 0);
    EXPECT_EQ(first->refreshes, 0);
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_TRUE(plugin.GetPatch(slot).data.empty()) << slot;
}

// The road from the input callback: a dump is decoded and stored, a parameter change and a
// note change nothing.
TEST_F(Registry, InputCallbackStoresDumpsAndIgnoresEverythingElse)
{
    // The first six bytes match those of the short dumps in StateChunkTest.cpp and byte 6 differs,
    // 0x71 instead of 0x10, so checking the leading bytes alone would not tell them apart.
    std::vector<unsigned char> change = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x71, 0x03, 0x05, 0x40, 0xF7};
    // Controller 7 with value 100 on channel 3; the line below is a note-on for note 60 on channel
    // 1.
    std::vector<unsigned char> controlChange = {0xB2, 0x07, 0x64};
    std::vector<unsigned char> note = {0x90, 0x3C, 0x64};
    for (auto* message : {&change, &controlChange, &note})
        TorvoVirus::MidiInputCallback(0.0, message, &plugin);
    DrainMessageThread();
    EXPECT_EQ(out.Count(kRefreshLine), 0);
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_TRUE(plugin.GetPatch(slot).data.empty()) << slot;

    const Bytes dump = MakeDump(11, "Bass 11");
    std::vector<unsigned char> message(dump.begin(), dump.end());
    TorvoVirus::MidiInputCallback(0.0, &message, &plugin);
    // The callback is given no slot; it takes 11 from the message itself. The slot keeps the
    // complete message, byte for byte.
    EXPECT_EQ(plugin.GetPatch(11).data, dump);
    EXPECT_EQ(plugin.GetPatch(11).GetName(), "Bass 11");
    EXPECT_EQ(out.WaitForCount(kRefreshLine, 1), 1);
}

TEST(TorvoVirusLifetime, RefreshStillQueuedAtDestructionIsDropped)
{
    StdoutCapture out;
    {
        // The hold comes first so that the refresh queued below cannot run while the plug-in is
        // still alive.
        MessageThreadHold busy;
        auto plugin = std::make_unique<TorvoVirus>();
        plugin->OnPatchReceived(2, PatchOf(MakeDump(2, "Gone")));
        // The message thread is still held here, so a destructor that waited for it would hang.
        plugin.reset();
    }
    // Had the refresh reached the deleted object, AddressSanitizer would say so; it must not
    // even print its line.
    DrainMessageThread();
    EXPECT_EQ(out.Count(kRefreshLine), 0);
}

// A device that fails every write: each failure has its box, and nothing else is disturbed.
TEST(TorvoVirusDeviceFailures, RequestAndUploadReportTheirFailure)
{
    testing_support::ErrorBoxRecorder boxes;
    FailingVirus plugin;
    plugin.SetPatch(2, PatchOf(MakeDump(5, "Up")));

    EXPECT_FALSE(plugin.RequestPatch(4));
    plugin.SendPatch(2);
    ASSERT_TRUE(boxes.WaitFor(2));
    // An empty slot does not even try to write.
    const int attempts = plugin.attempts;
    // Slot 3 was never filled, so the attempt count has to stay where it was.
    plugin.SendPatch(3);
    EXPECT_EQ(plugin.attempts, attempts);
    // WaitFor returns once two boxes are there; draining gives an unwanted third one the chance to
    // appear before the exact comparison.
    DrainMessageThread();

    const std::vector<std::string> expected = {
        FailureText("TorvoVirus: Could not download patch.", FailingVirus::kWhat),
        FailureText("TorvoVirus: Could not upload patch.", FailingVirus::kWhat)};
    EXPECT_EQ(boxes.Texts(), expected);
    for (const auto& box : boxes.Boxes()) {
        EXPECT_EQ(box.title, "Error");
        EXPECT_TRUE(box.onMessageThread);
    }
    // The failed upload leaves the slot as it was, including the 5 in its dump, although an upload
    // to slot 2 carries a 2 in that byte.
    EXPECT_EQ(plugin.GetPatch(2).data, MakeDump(5, "Up"));
}

// A load whose writes all fail still tries the sequencer-mode message and every upload, and
// reports once, at the end, each kind of failure with the first failure's text.
TEST(TorvoVirusDeviceFailures, LoadTriesEveryUploadAndShowsOneBoxAtTheEnd)
{
    testing_support::ErrorBoxRecorder boxes;
    FailingVirus plugin;
    std::vector<Bytes> dumps(16);
    // Only three slots hold a dump; the other thirteen are stored empty and cause no write.
    for (int k : {0, 5, 9})
        dumps[static_cast<size_t>(k)] = MakeDump(k, "Slot");
    plugin.LoadState(MakeChunk(dumps, "", ""));

    EXPECT_EQ(plugin.attempts, 1 + 3);  // the sequencer-mode message, then the three slots
    ASSERT_TRUE(boxes.WaitFor(1));
    DrainMessageThread();
    // Four failed writes give two texts in one box: one for the sequencer-mode message and one
    // that stands for all three uploads.
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{FailureText("TorvoVirus: Error while setting the synth into sequencer mode.",
                                                   FailingVirus::kWhat) +
                                       FailureText("TorvoVirus: Could not upload patch.", FailingVirus::kWhat)});
    // The slots are restored even though no write succeeded.
    EXPECT_EQ(plugin.GetPatch(9).data, MakeDump(9, "Slot"));
}

}  // namespace
