// TorvoMorvane as a host sees it: loaded from build/vst through VSTPluginMain by the headless
// host, talking over JACK to the simulated Virus TI. The host reaches the librarian's MIDI
// side only through the state chunk, which names the ports.
#include <gtest/gtest.h>

#include <cstring>

#include "HeadlessHost.h"
#include "JackTestSupport.h"
#include "LibrarianChunks.h"
#include "StdoutCapture.h"

namespace {

using namespace librarian_test;
using torvohost::LoadedPlugin;
using virussim::VirusSimulator;

std::unique_ptr<LoadedPlugin> LoadLibrarian()
{
    std::string error;
    auto plugin = LoadedPlugin::Load(std::string(TORVO_VST_DIR) + "/TorvoMorvane.so", &error);
    EXPECT_TRUE(plugin) << error;
    return plugin;
}

// effEditClose runs on the plug-in's message thread and returns once it has, so everything
// the plug-in queued there before (its refreshes) has run too.
void DrainPluginMessageThread(LoadedPlugin& plugin) { plugin.Dispatch(effEditClose); }

std::vector<Bytes> ReceivedBytes(const VirusSimulator& synth)
{
    std::vector<Bytes> out;
    for (const auto& m : synth.Received())
        out.push_back(m.bytes);
    return out;
}

// Waits for `count` messages, then a little longer for any that should not come.
std::vector<Bytes> WaitForExactly(const VirusSimulator& synth, size_t count)
{
    EXPECT_TRUE(synth.WaitForReceived(count)) << "only " << synth.ReceivedCount() << " of " << count;
    synth.WaitForReceived(count + 1, 100ms);
    return ReceivedBytes(synth);
}

std::vector<Bytes> SimulatorDumps()
{
    std::vector<Bytes> dumps;
    for (int k = 0; k < 16; ++k)
        dumps.push_back(VirusSimulator::Dump(k));
    return dumps;
}

TEST(LibrarianEndToEnd, RecordNamesAndEmptyState)
{
    auto plugin = LoadLibrarian();
    ASSERT_TRUE(plugin);
    AEffect* e = plugin->Effect();
    EXPECT_EQ(std::memcmp(&e->uniqueID, "\x40\x37\x2A\x30", 4), 0);
    EXPECT_EQ(e->flags, 0x131);  // editor, replacing, chunks, synth
    EXPECT_EQ(e->numParams, 0);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(plugin->EffectName(), "TorvoVirus");
    EXPECT_EQ(plugin->ProductString(), "TorvoVirus");
    EXPECT_EQ(plugin->VendorString(), "Torvo");
    ERect* rect = nullptr;
    EXPECT_EQ(plugin->Dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 400);
    EXPECT_EQ(rect->bottom - rect->top, 500);

    Bytes empty = {0xB0, 0xD5, 0x53, 0x80, 0x02};
    empty.resize(77, 0x00);
    EXPECT_EQ(plugin->GetChunk(), empty);

    const auto out = plugin->Render(std::vector<std::vector<float>>(2, std::vector<float>(300, 0.25f)), 128,
                                    {torvohost::NoteOn(10, 0, 60, 100)});
    for (const auto& channel : out)
        EXPECT_EQ(channel, std::vector<float>(300, 0.0f));
}

// A host loads the state of one instance into another that holds a patch (undo, a preset, an
// A/B comparison): effGetChunk then answers that state, byte for byte.
TEST(LibrarianEndToEnd, ANewInstancesStateLoadedOverAFilledOneSavesAsItself)
{
    auto filled = LoadLibrarian();
    auto fresh = LoadLibrarian();
    ASSERT_TRUE(filled && fresh);
    std::vector<Bytes> slot1(16);
    slot1[1] = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x10, 0x00, 0x01, 0xF7};
    const Bytes filledState = MakeChunk(slot1, "", "");
    ASSERT_EQ(filledState.size(), 87u);
    filled->SetChunk(filledState);
    ASSERT_EQ(filled->GetChunk(), filledState);

    const Bytes newState = fresh->GetChunk();
    ASSERT_EQ(newState.size(), 77u);
    filled->SetChunk(newState);
    const Bytes saved = filled->GetChunk();
    EXPECT_EQ(saved.size(), 77u);
    EXPECT_EQ(saved, newState);
}

class LibrarianWithSynth : public WithSimulator {};

// The whole road of a project: a chunk names the ports, the synthesizer's dumps fill the 16
// slots (each stored dump printing its line), the host saves the state, and a fresh instance
// restores it, reopens the ports and uploads every slot.
TEST_F(LibrarianWithSynth, SlotsFilledFromTheSynthesizerComeBackInAFreshInstance)
{
    StdoutCapture out;
    const Bytes named = MakeChunk({}, synth->OutputPortName(), synth->InputPortName());
    Bytes saved;
    {
        auto plugin = LoadLibrarian();
        ASSERT_TRUE(plugin);
        plugin->SetChunk(named);
        // The reopening's sequencer-mode message and the load's own; no slot to upload.
        EXPECT_EQ(WaitForExactly(*synth, 2), (std::vector<Bytes>{kSequencerMode, kSequencerMode}));
        EXPECT_EQ(plugin->GetChunk(), named);

        for (int k = 0; k < 16; ++k) {
            synth->SendDump(k);
            if (k == 7) {
                Bytes noSlot = VirusSimulator::Dump(7);
                noSlot[8] = 0x10;
                synth->SendRaw(noSlot);
            }
        }
        const Bytes full = MakeChunk(SimulatorDumps(), synth->OutputPortName(), synth->InputPortName());
        EXPECT_TRUE(WaitUntil([&] { return plugin->GetChunk() == full; })) << "the 16 dumps were not all stored";
        EXPECT_EQ(out.WaitForCount(kRefreshLine, 16), 16);
        DrainPluginMessageThread(*plugin);
        EXPECT_EQ(out.Count(kRefreshLine), 16) << "one line per stored dump, none for part 16";
        saved = plugin->GetChunk();
    }

    synth->ClearReceived();
    auto fresh = LoadLibrarian();
    ASSERT_TRUE(fresh);
    fresh->SetChunk(saved);
    std::vector<Bytes> expected = {kSequencerMode, kSequencerMode};
    for (int k = 0; k < 16; ++k)
        expected.push_back(VirusSimulator::Dump(k));
    EXPECT_EQ(WaitForExactly(*synth, 18), expected);
    EXPECT_EQ(fresh->GetChunk(), saved) << "slots and port names restored";

    // The restored input port listens.
    Bytes renamed = VirusSimulator::Dump(4);
    std::memcpy(&renamed[249], "Renamed\0\0\0", 10);
    synth->SendRaw(renamed);
    std::vector<Bytes> dumps = SimulatorDumps();
    dumps[4] = renamed;
    EXPECT_TRUE(WaitUntil([&] {
        return fresh->GetChunk() == MakeChunk(dumps, synth->OutputPortName(), synth->InputPortName());
    }));
    EXPECT_EQ(out.WaitForCount(kRefreshLine, 17), 17);
}

// Each upload goes to the part of its slot, whatever part its dump came from; the stored dump
// keeps its own part byte.
TEST_F(LibrarianWithSynth, UploadsGoToTheSlotsPartsInSlotOrder)
{
    std::vector<Bytes> dumps(16);
    for (int k = 0; k < 16; ++k)
        if (k != 3 && k != 12)
            dumps[static_cast<size_t>(k)] = VirusSimulator::Dump(15 - k);
    const Bytes chunk = MakeChunk(dumps, synth->OutputPortName(), synth->InputPortName());
    auto plugin = LoadLibrarian();
    ASSERT_TRUE(plugin);
    plugin->SetChunk(chunk);

    std::vector<Bytes> expected = {kSequencerMode, kSequencerMode};
    for (int k = 0; k < 16; ++k) {
        if (dumps[static_cast<size_t>(k)].empty())
            continue;
        Bytes upload = dumps[static_cast<size_t>(k)];
        upload[8] = static_cast<uint8_t>(k);
        expected.push_back(upload);
    }
    EXPECT_EQ(WaitForExactly(*synth, expected.size()), expected);
    EXPECT_EQ(plugin->GetChunk(), chunk);
}

TEST_F(LibrarianWithSynth, VersionOneChunkKeepsThePortNamesAndStillReopensAndUploads)
{
    auto plugin = LoadLibrarian();
    ASSERT_TRUE(plugin);
    plugin->SetChunk(MakeChunk({}, synth->OutputPortName(), synth->InputPortName()));
    ASSERT_TRUE(synth->WaitForReceived(2));
    synth->ClearReceived();

    std::vector<Bytes> dumps(16);
    dumps[9] = VirusSimulator::Dump(1);
    plugin->SetChunk(MakeChunk(dumps, "", "", 1));
    Bytes upload = dumps[9];
    upload[8] = 9;
    EXPECT_EQ(WaitForExactly(*synth, 3), (std::vector<Bytes>{kSequencerMode, kSequencerMode, upload}));
    EXPECT_EQ(plugin->GetChunk(), MakeChunk(dumps, synth->OutputPortName(), synth->InputPortName()));
}

// A damaged chunk keeps the slots read before the damage and touches neither the ports nor
// the synthesizer.
TEST_F(LibrarianWithSynth, DamagedChunkLeavesPortsAndSynthesizerAlone)
{
    auto plugin = LoadLibrarian();
    ASSERT_TRUE(plugin);
    plugin->SetChunk(MakeChunk({}, synth->OutputPortName(), synth->InputPortName()));
    ASSERT_TRUE(synth->WaitForReceived(2));
    synth->ClearReceived();

    const std::vector<Bytes> dumps = SimulatorDumps();
    const Bytes good = MakeChunk(dumps, "elsewhere", "elsewhere");
    const size_t slot5 = 5 + 5 * (4 + 524);
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(slot5 + 4 + 100));
    Bytes badMagic = good;
    badMagic[0] = 0x00;
    plugin->SetChunk(badMagic);
    plugin->SetChunk(cut);
    EXPECT_EQ(WaitForExactly(*synth, 0), std::vector<Bytes>{});

    std::vector<Bytes> expected(dumps.begin(), dumps.begin() + 5);
    expected.resize(16);
    EXPECT_EQ(plugin->GetChunk(), MakeChunk(expected, synth->OutputPortName(), synth->InputPortName()));
    // Still connected both ways.
    synth->SendDump(14);
    expected[14] = VirusSimulator::Dump(14);
    EXPECT_TRUE(WaitUntil([&] {
        return plugin->GetChunk() == MakeChunk(expected, synth->OutputPortName(), synth->InputPortName());
    }));
}

}  // namespace
