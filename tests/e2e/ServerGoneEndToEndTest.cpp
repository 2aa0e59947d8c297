// The two Virus plug-ins as a host loads them (the headless host, through VSTPluginMain), when
// their JACK server goes away mid-session (a server of the test's own, killed as a crash would
// end it): the audio thread's blocks with notes, the host's parameter changes and state loads,
// effClose and the unloading return at once; on a new server a fresh instance loads the saved
// state and works. Prints the worst time each kind of call took after the kill.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "BoundedCall.h"
#include "HeadlessHost.h"
#include "JackTestSupport.h"
#include "LibrarianChunks.h"
#include "PrivateJackServer.h"
#include "VirusTiBytes.h"
#include "WorstCallTimes.h"

namespace {

using torvohost::LoadedPlugin;
using virussim::VirusSimulator;

std::unique_ptr<LoadedPlugin> Load(const std::string& name)
{
    const std::string path = std::string(TORVO_VST_DIR) + "/" + name;
    // Kept loaded for the process's life: what a library buries after its server went away
    // (MidiApi.h) stays reachable for LeakSanitizer only while the library is mapped.
    static_cast<void>(dlopen(path.c_str(), RTLD_NOW));
    std::string error;
    auto plugin = LoadedPlugin::Load(path, &error);
    EXPECT_TRUE(plugin) << error;
    return plugin;
}

// Blocks of 256 frames, each with a note on, a note off and a bend, as a host's audio thread
// sends them.
void PlayBlocks(LoadedPlugin& plugin, int blocks, WorstCallTimes* times = nullptr)
{
    float left[256], right[256];
    float* buffers[2] = {left, right};
    const std::vector<torvohost::MidiEvent> events = {torvohost::NoteOn(0, 0, 60, 100),
                                                      torvohost::NoteOff(128, 0, 60), torvohost::PitchBend(200, 0, 9000)};
    for (int i = 0; i < blocks; ++i) {
        if (times != nullptr)
            times->Time("block with notes", [&] { plugin.ProcessBlock(buffers, buffers, 256, events); });
        else
            plugin.ProcessBlock(buffers, buffers, 256, events);
    }
}

TEST(ServerGoneEndToEnd, VirusTiPlaysOnAndComesBackOnANewServer)
{
    PrivateJackServer server;
    ASSERT_TRUE(server.Start());
    auto synth = std::make_unique<VirusSimulator>();
    synth->SetAnswersRequests(false);
    auto plugin = Load("TorvoVirusTi.so");
    ASSERT_TRUE(plugin);
    const auto dump = VirusSimulator::Dump(2);
    plugin->SetChunk(virusti_test::Chunk(synth->OutputPortName(), synth->InputPortName(), 2, dump));
    ASSERT_TRUE(synth->WaitForReceived(2)) << "sequencer mode and the patch";
    const auto state = plugin->GetChunk();

    {
        WorstCallTimes times("TorvoVirusTi.so after its JACK server was killed");
        server.Kill();
        ReturnsWithin("the host's calls", [&] {
            PlayBlocks(*plugin, 400, &times);
            for (int i = 0; i < 480; ++i)
                times.Time("setParameter", [&] { plugin->SetParameter(i % 240, float(i % 2)); });
            for (int i = 0; i < 5; ++i) {
                times.Time("effSetChunk", [&] { plugin->SetChunk(state); });
                times.Time("effGetChunk", [&] { plugin->GetChunk(); });
            }
            EXPECT_EQ(plugin->GetChunk(), state) << "the names, the part and the patch stay";
            times.Time("effClose", [&] { plugin->Close(); });
            times.Time("unloading", [&] { plugin.reset(); });
            synth.reset();
        });
    }

    ASSERT_TRUE(server.Start());
    synth = std::make_unique<VirusSimulator>();
    synth->SetAnswersRequests(false);
    plugin = Load("TorvoVirusTi.so");
    ASSERT_TRUE(plugin);
    plugin->SetChunk(virusti_test::Chunk(synth->OutputPortName(), synth->InputPortName(), 2, dump));
    PlayBlocks(*plugin, 1);
    ASSERT_TRUE(synth->WaitForReceived(5)) << "sequencer mode, the patch and a note on, off and bend";
    const auto received = synth->Received();
    EXPECT_EQ(received[0].bytes, virusti_test::kSequencerMode);
    EXPECT_EQ(received[2].bytes, (std::vector<uint8_t>{0x92, 60, 100}));
}

TEST(ServerGoneEndToEnd, MorvaneKeepsItsPatchesAndUploadsThemOnANewServer)
{
    PrivateJackServer server;
    ASSERT_TRUE(server.Start());
    auto synth = std::make_unique<VirusSimulator>();
    std::vector<librarian_test::Bytes> dumps;
    for (int k = 0; k < 16; ++k)
        dumps.push_back(librarian_test::MakeDump(k, "Slot-" + std::to_string(k), k));
    auto plugin = Load("TorvoMorvane.so");
    ASSERT_TRUE(plugin);
    const auto state = librarian_test::MakeChunk(dumps, synth->OutputPortName(), synth->InputPortName());
    plugin->SetChunk(state);
    ASSERT_TRUE(synth->WaitForReceived(18)) << "sequencer mode twice and 16 uploads";

    {
        WorstCallTimes times("TorvoMorvane.so after its JACK server was killed");
        server.Kill();
        ReturnsWithin("the host's calls", [&] {
            PlayBlocks(*plugin, 100, &times);
            // A state load in the moment before the plug-in has noticed finds the dead server's
            // ports still listed and shows a box about them; a box needs a display, which is
            // not this test's matter.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            for (int i = 0; i < 5; ++i) {
                times.Time("effSetChunk", [&] { plugin->SetChunk(state); });
                times.Time("effGetChunk", [&] { plugin->GetChunk(); });
            }
            EXPECT_EQ(plugin->GetChunk(), state) << "the patches and the port names stay";
            times.Time("effClose", [&] { plugin->Close(); });
            times.Time("unloading", [&] { plugin.reset(); });
            synth.reset();
        });
    }

    ASSERT_TRUE(server.Start());
    synth = std::make_unique<VirusSimulator>();
    plugin = Load("TorvoMorvane.so");
    ASSERT_TRUE(plugin);
    plugin->SetChunk(librarian_test::MakeChunk(dumps, synth->OutputPortName(), synth->InputPortName()));
    ASSERT_TRUE(synth->WaitForReceived(18)) << "nothing or not everything arrived on the new server";
    const auto received = synth->Received();
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(received[size_t(k) + 2].bytes, dumps[size_t(k)]) << "slot " << k;
}

}  // namespace
