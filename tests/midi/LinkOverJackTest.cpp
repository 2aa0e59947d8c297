// The whole road over real RtMidi ports on JACK, built the way a Virus plug-in builds it: the
// link writes through the sink into a MidiOutputPort, the MidiInputPort's callback feeds
// CMorvane::Parse, and the simulated synthesizer answers.
#include <chrono>
#include <thread>

#include "CMorvane.h"
#include "JackTestSupport.h"
#include "MidiInputPort.h"
#include "MidiOutputPort.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Stands at both ends of the link: as source it carries what virus writes to the output port, as
// sink it records what virus decodes from the input.
class LinkedPlugin : public WaitingSink, public IMidiSource {
public:
    LinkedPlugin() : midiIn("RtMidi Input Client", 100), midiOut("RtMidi Output Client"), virus(this)
    {
        // Set in the constructor's body, when virus already exists, and before Open, so no message
        // can arrive without a receiver.
        midiIn.SetCallback(&LinkedPlugin::MidiInputCallback, this);
        // The first argument lets system exclusive through, which RtMidi drops by default; without
        // it no dump would arrive. Timing and active sensing stay ignored.
        midiIn.IgnoreTypes(false, true, true);
    }
    // Closed before the members go: virus is declared last and so destroyed first, and a callback
    // arriving then would use a dead object.
    ~LinkedPlugin() { midiIn.ClosePort(); }

    void Open(const virussim::VirusSimulator& synth)
    {
        // The directions cross: the synthesizer's output is this side's input.
        const int in = FindPort(midiIn, synth.OutputPortName());
        const int out = FindPort(midiOut, synth.InputPortName());
        // A failed ASSERT leaves only Open, which is why the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);
        midiIn.OpenPort(static_cast<unsigned>(in), "RtMidi Input");
        midiOut.OpenPort(static_cast<unsigned>(out), "RtMidi Output");
        // Comes after both ports are open, because Send drops whatever is written while the output
        // is closed.
        virus.Connect(this, this);
    }

    void Send(const uint8_t* data, int length) override
    {
        if (length > 0 && midiOut.IsPortOpen())
            midiOut.SendMessage(data, static_cast<size_t>(length));
    }
    // Input is pushed in by the callback, so there is nothing to flush or to poll.
    void FlushInput() override {}
    bool ReadMessage(std::vector<uint8_t>&) override { return false; }

    static void MidiInputCallback(double, std::vector<unsigned char>* message, void* self)
    {
        // Runs on the MIDI input thread; self is the pointer given to SetCallback. The reports
        // that Parse leads to take the sink's lock.
        auto* plugin = static_cast<LinkedPlugin*>(self);
        plugin->virus.Parse(message->data(), static_cast<int>(message->size()));
    }

    MidiInputPort midiIn;
    MidiOutputPort midiOut;
    CMorvane virus;
};

const Bytes kSequencerMode = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x73, 0x00, 0x7A, 0x01, 0xF7};

using LinkOverJack = WithSimulator;

TEST_F(LinkOverJack, RequestedDumpArrivesDecoded)
{
    LinkedPlugin plugin;
    ASSERT_NO_FATAL_FAILURE(plugin.Open(*synth));
    plugin.virus.RequestSingle(5);

    ASSERT_TRUE(plugin.WaitForPatches(1)) << "no dump came back";
    ASSERT_TRUE(synth->WaitForReceived(2));
    const auto received = synth->Received();
    EXPECT_EQ(received[0].bytes, kSequencerMode) << "the sequencer-mode message goes first";
    EXPECT_EQ(received[1].bytes, (Bytes{0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x30, 0x00, 0x05, 0xF7}));
    EXPECT_EQ(synth->RequestsAnswered(), 1u);

    // Taken only after the waiting is done: WaitForPatches locks the same mutex, and locking it
    // twice on one thread would hang.
    std::lock_guard<std::mutex> guard(plugin.lock);
    EXPECT_EQ(plugin.patchParts, std::vector<int>{5});
    const VirusPatch& patch = plugin.patches[0];
    EXPECT_EQ(patch.data, virussim::VirusSimulator::Dump(5));
    EXPECT_EQ(patch.GetName(), "SimPart-05");
    EXPECT_EQ(patch.program, 5);
    EXPECT_EQ(patch.data[9 + 17], virussim::VirusSimulator::PatternByte(5, 9 + 17));
}

TEST_F(LinkOverJack, SynthesizersOwnChangesAreDecoded)
{
    LinkedPlugin plugin;
    ASSERT_NO_FATAL_FAILURE(plugin.Open(*synth));
    // The same parameter number 5 under three message types has to come out as 5, 128 + 5 = 133
    // and 256 + 5 = 261.
    synth->SendParameterChange(0x70, 3, 5, 64);
    synth->SendParameterChange(0x71, 3, 5, 64);
    synth->SendParameterChange(0x6E, 3, 5, 64);
    synth->SendControlChange(2, 7, 100);
    synth->SendRaw({0x90, 0x3C, 0x64});  // a note: nothing to decode
    synth->SendDump(9);

    // The dump was sent last, so once it has arrived the four changes before it have been
    // recorded. The exact list below also shows that the note reported nothing.
    ASSERT_TRUE(plugin.WaitForPatches(1));
    std::lock_guard<std::mutex> guard(plugin.lock);
    EXPECT_EQ(plugin.parameters,
              (std::vector<WaitingSink::Parameter>{{3, 5, 64}, {3, 133, 64}, {3, 261, 64}, {2, 7, 100}}));
    EXPECT_EQ(plugin.patchParts, std::vector<int>{9});
    EXPECT_EQ(plugin.patches[0].GetName(), "SimPart-09");
}

TEST_F(LinkOverJack, UploadedPatchCarriesTargetPart)
{
    LinkedPlugin plugin;
    ASSERT_NO_FATAL_FAILURE(plugin.Open(*synth));
    VirusPatch patch;
    const Bytes dump = virussim::VirusSimulator::Dump(11);
    patch.SetData(dump.data(), static_cast<unsigned>(dump.size()));
    ASSERT_TRUE(plugin.virus.SendPatch(2, patch));

    ASSERT_TRUE(synth->WaitForReceived(2));
    // Part 2 goes into byte 8; every other byte must arrive as it was in the dump.
    Bytes expected = dump;
    expected[8] = 0x02;
    // Index 1, because the sequencer-mode message arrives first.
    EXPECT_EQ(synth->Received()[1].bytes, expected);
    EXPECT_EQ(synth->RequestsAnswered(), 0u);
}

TEST_F(LinkOverJack, SilentSynthesizerLeavesRequestUnanswered)
{
    synth->SetAnswersRequests(false);
    LinkedPlugin plugin;
    ASSERT_NO_FATAL_FAILURE(plugin.Open(*synth));
    plugin.virus.RequestSingle(1);
    // Waits until the request has reached the synthesizer, so the 300 ms that follow measure its
    // silence and not the request's travel time.
    ASSERT_TRUE(synth->WaitForReceived(2));
    EXPECT_FALSE(plugin.WaitForPatches(1, 300ms));
    EXPECT_EQ(synth->RequestsAnswered(), 0u);
}

// Only the exact 10-byte request is answered.
TEST_F(LinkOverJack, OnlyWellFormedRequestsAreAnswered)
{
    LinkedPlugin plugin;
    ASSERT_NO_FATAL_FAILURE(plugin.Open(*synth));
    const Bytes notRequests[] = {
        {0xF0, 0x00, 0x20, 0x33, 0x01, 0x11, 0x30, 0x00, 0x05, 0xF7},        // other device
        {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x30, 0x01, 0x05, 0xF7},        // other bank
        {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x30, 0x00, 0x05, 0x00, 0xF7},  // too long
    };
    for (const auto& m : notRequests)
        plugin.Send(m.data(), static_cast<int>(m.size()));
    // A proper request sent last acts as the end mark: when its dump is back, the three before it
    // have been handled, so one answer, for part 4, shows that they were passed over.
    plugin.virus.RequestSingle(4);
    ASSERT_TRUE(plugin.WaitForPatches(1));
    EXPECT_EQ(synth->RequestsAnswered(), 1u);
    std::lock_guard<std::mutex> guard(plugin.lock);
    EXPECT_EQ(plugin.patchParts, std::vector<int>{4});
}

}  // namespace
