// TorvoVirusTi.so as a host loads it (the headless host, through VSTPluginMain), with the
// simulated synthesizer on the JACK server. A host reaches the MIDI ports only through the
// state chunk, which names them: effSetChunk opens them here.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "HeadlessHost.h"
#include "JackTestSupport.h"
#include "VirusParameters.h"
#include "VirusTiBytes.h"

using namespace virusti_test;
using namespace std::chrono_literals;
using torvohost::LoadedPlugin;

namespace {

using virussim::VirusSimulator;

std::unique_ptr<LoadedPlugin> LoadVirusTi()
{
    std::string error;
    auto plugin = LoadedPlugin::Load(std::string(TORVO_VST_DIR) + "/TorvoVirusTi.so", &error);
    EXPECT_TRUE(plugin) << error;
    return plugin;
}

float ByteValue(int b) { return static_cast<float>(b) * (1.0f / 127.0f); }

size_t OffsetOf(int row) { return 9 + size_t(ParameterKey(virusParameters[row])); }

class VirusTiEndToEnd : public WithSimulator {
protected:
    void SetUp() override
    {
        WithSimulator::SetUp();
        if (HasFatalFailure())
            return;
        synth->SetAnswersRequests(false);
        plugin = LoadVirusTi();
        ASSERT_TRUE(plugin);
    }

    Bytes BothPorts(uint32_t part, const Bytes& dump = {}) const
    {
        return Chunk(synth->OutputPortName(), synth->InputPortName(), part, dump);
    }

    // Both ports open on `part`, the synthesizer's record emptied once sequencer mode came.
    void Connect(uint32_t part)
    {
        const size_t before = synth->ReceivedCount();
        plugin->SetChunk(BothPorts(part));
        ASSERT_TRUE(synth->WaitForReceived(before + 1));
        ASSERT_EQ(synth->Received().back().bytes, kSequencerMode);
        synth->ClearReceived();
        plugin->ClearRecords();
    }

    std::vector<std::string> ReceivedHex(size_t count)
    {
        EXPECT_TRUE(synth->WaitForReceived(count)) << "only " << synth->ReceivedCount() << " of " << count;
        std::vector<std::string> texts;
        for (const auto& m : synth->Received())
            texts.push_back(Hex(m.bytes));
        return texts;
    }

    // Waits until the host has seen `count` automation reports.
    bool WaitForAutomation(size_t count, std::chrono::milliseconds timeout = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (plugin->AutomateCalls().size() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    std::unique_ptr<LoadedPlugin> plugin;
};

TEST_F(VirusTiEndToEnd, PortNamesInTheChunkOpenThePorts)
{
    // The output alone: sequencer mode is the first thing the synthesizer hears.
    plugin->SetChunk(Chunk("", synth->InputPortName(), 0, {}));
    ASSERT_EQ(ReceivedHex(1), std::vector<std::string>{Hex(kSequencerMode)});

    // Both: both reopen, sequencer mode again, and the synthesizer's reports come in.
    plugin->SetChunk(BothPorts(0));
    EXPECT_EQ(ReceivedHex(2), (std::vector<std::string>{Hex(kSequencerMode), Hex(kSequencerMode)}));
    synth->SendControlChange(0, 10, 127);
    ASSERT_TRUE(WaitForAutomation(1));
    EXPECT_EQ(plugin->GetParameter(1), 1.0f);

    // Unknown names: nothing opens, so the note played meanwhile never arrives.
    plugin->SetChunk(Chunk("nowhere", "nowhere", 0, {}));
    float left[64], right[64];
    float* outputs[2] = {left, right};
    plugin->ProcessBlock(outputs, outputs, 64, {torvohost::NoteOn(0, 0, 60, 100)});
    plugin->SetChunk(Chunk("", synth->InputPortName(), 0, {}));
    plugin->ProcessBlock(outputs, outputs, 64, {torvohost::NoteOn(0, 0, 62, 100)});
    EXPECT_EQ(ReceivedHex(4), (std::vector<std::string>{Hex(kSequencerMode), Hex(kSequencerMode),
                                                        Hex(kSequencerMode), "90 3E 64"}));
}

TEST_F(VirusTiEndToEnd, HostParameterChangesGoOutWhenTheirSevenBitValueChanges)
{
    ASSERT_NO_FATAL_FAILURE(Connect(3));
    struct Step {
        int index;
        float value;
        const char* expected;  // null: nothing goes out
    };
    const Step steps[] = {
        {1, 1.0f, "B3 0A 7F"},                          // panorama, page A
        {1, 0.999f, nullptr},                           // still 127
        {1, 0.5f, "B3 0A 40"},
        {94, 0.5f, "F0 00 20 33 01 10 71 03 01 40 F7"},  // arp_type, page B
        {94, 0.501f, nullptr},
        {94, 0.51f, "F0 00 20 33 01 10 71 03 01 41 F7"},
        {239, 1.0f, "F0 00 20 33 01 10 6E 03 4A 7F F7"},  // dist_tone, page C
        {239, 1.3f, nullptr},
        {0, 0.0f, nullptr},                             // portamento was 0 already
        {0, 0.2f, "B3 05 19"},
    };
    std::vector<std::string> expected;
    for (const Step& s : steps) {
        plugin->SetParameter(s.index, s.value);
        EXPECT_EQ(plugin->GetParameter(s.index), s.value);
        if (s.expected != nullptr)
            expected.push_back(s.expected);
    }
    EXPECT_EQ(ReceivedHex(expected.size()), expected);
    EXPECT_TRUE(plugin->AutomateCalls().empty()) << "the host's own changes are not reported back";
}

TEST_F(VirusTiEndToEnd, HostNotesAndPitchBendGoOutOnThePartsChannel)
{
    ASSERT_NO_FATAL_FAILURE(Connect(2));
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    plugin->ProcessBlock(outputs, outputs, 256,
                         {torvohost::NoteOn(0, 0, 60, 100), torvohost::NoteOn(10, 9, 64, 1),
                          torvohost::NoteOff(20, 5, 60, 77), torvohost::NoteOn(30, 9, 64, 0),
                          torvohost::PitchBend(40, 3, 8192), torvohost::PitchBend(50, 3, 16383),
                          torvohost::PitchBend(60, 3, 0), torvohost::PitchBend(70, 3, 0x1234)});
    EXPECT_EQ(ReceivedHex(8), (std::vector<std::string>{"92 3C 64", "92 40 01", "82 3C 00", "82 40 00", "E2 00 40",
                                                        "E2 7F 7F", "E2 00 00", "E2 34 24"}));
    EXPECT_EQ(left, std::vector<float>(256, 0.0f));
    EXPECT_EQ(right, std::vector<float>(256, 0.0f));
}

TEST_F(VirusTiEndToEnd, TheSynthesizersPatchesAndChangesReachTheHost)
{
    ASSERT_NO_FATAL_FAILURE(Connect(4));
    synth->SendDump(5);  // another part's: changes nothing
    synth->SendDump(4);
    ASSERT_TRUE(WaitForAutomation(240));
    std::this_thread::sleep_for(50ms);
    const auto calls = plugin->AutomateCalls();
    ASSERT_EQ(calls.size(), 240u);
    const Bytes dump = VirusSimulator::Dump(4);
    for (int i = 0; i < 240; ++i) {
        const float expected = ByteValue(dump[OffsetOf(i)]);
        ASSERT_EQ(calls[size_t(i)].index, i);
        ASSERT_EQ(calls[size_t(i)].value, expected) << "row " << i;
        ASSERT_EQ(plugin->GetParameter(i), expected) << "row " << i;
    }
    EXPECT_EQ(synth->ReceivedCount(), 0u) << "received values are not sent back";

    struct Report {
        const char* what;
        std::function<void()> send;
        int row;
        float value;
    };
    const Report reports[] = {
        {"control change, any channel", [&] { synth->SendControlChange(9, 10, 64); }, 1, ByteValue(64)},
        {"page A", [&] { synth->SendParameterChange(0x70, 4, 5, 127); }, 0, 1.0f},
        {"page B, another part", [&] { synth->SendParameterChange(0x71, 0, 1, 3); }, 94, ByteValue(3)},
        {"page C", [&] { synth->SendParameterChange(0x6E, 4, 74, 0); }, 239, 0.0f},
    };
    for (const Report& r : reports) {
        SCOPED_TRACE(r.what);
        plugin->ClearRecords();
        r.send();
        ASSERT_TRUE(WaitForAutomation(1));
        const auto reported = plugin->AutomateCalls();
        EXPECT_EQ(reported[0].index, r.row);
        EXPECT_EQ(reported[0].value, r.value);
        EXPECT_EQ(plugin->GetParameter(r.row), r.value);
    }

    // What the synthesizer reported is the reference: the same value sends nothing.
    plugin->SetParameter(1, ByteValue(64));
    plugin->SetParameter(1, 1.0f);
    EXPECT_EQ(ReceivedHex(1), std::vector<std::string>{"B4 0A 7F"});
}

// effGetChunk, then effSetChunk into a fresh instance: names, part and patch come back, the
// ports reopen and the patch goes to the synthesizer with its part byte set to the part.
TEST_F(VirusTiEndToEnd, SavedStateRestoresIntoAFreshInstance)
{
    const Bytes dump = VirusSimulator::Dump(3);  // part byte 3
    const Bytes state = BothPorts(6, dump);
    Bytes uploaded = dump;
    uploaded[8] = 6;

    plugin->SetChunk(state);
    EXPECT_EQ(ReceivedHex(2), (std::vector<std::string>{Hex(kSequencerMode), Hex(uploaded)}));
    const Bytes saved = plugin->GetChunk();
    EXPECT_EQ(saved, state);
    // The first instance lets go of the ports but stays: a new one made the moment it closed
    // asks the JACK server for the client names it is just releasing, and jackd 1.9.21 was
    // seen to refuse that client now and then.
    plugin->SetChunk(Chunk("", "", 0, {}));
    auto first = std::move(plugin);
    synth->ClearReceived();

    plugin = LoadVirusTi();
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->GetChunk(), Chunk("", "", 0, {}));
    plugin->SetChunk(saved);
    EXPECT_EQ(ReceivedHex(2), (std::vector<std::string>{Hex(kSequencerMode), Hex(uploaded)}));
    EXPECT_EQ(plugin->GetChunk(), saved);
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(plugin->GetParameter(i), 0.0f) << "loading leaves the parameters alone";

    // Input reopened on part 6.
    synth->SendDump(6);
    ASSERT_TRUE(WaitForAutomation(240));
    EXPECT_EQ(plugin->GetParameter(0), ByteValue(VirusSimulator::Dump(6)[OffsetOf(0)]));
}

}  // namespace
