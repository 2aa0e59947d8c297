// TorvoVirusTi when its JACK server goes away mid-session (a server of the test's own, killed
// as a crash would end it): the host's, the audio thread's and the editor's calls return at
// once, the ports count as closed, the state stays, and on a new server loading the state
// opens the ports again. Prints the worst time each kind of call took after the kill.
#include <atomic>
#include <thread>

#include "BoundedCall.h"
#include "ErrorBoxRecorder.h"
#include "JackTestSupport.h"
#include "PrivateJackServer.h"
#include "VirusTiTestSupport.h"
#include "WorstCallTimes.h"

using namespace virusti_test;

namespace {

TEST(VirusTiServerGone, NoCallWaitsTheStateStaysAndANewServerServesAgain)
{
    testing_support::ErrorBoxRecorder boxes;
    PrivateJackServer server;
    ASSERT_TRUE(server.Start());
    auto synth = std::make_unique<virussim::VirusSimulator>();
    RecordingHost host;
    auto plugin = std::make_unique<TorvoVirusTi>(&host);
    plugin->SetOutputPortName(synth->InputPortName());
    plugin->SetInputPortName(synth->OutputPortName());
    ASSERT_TRUE(plugin->IsOutputOpen());
    ASSERT_TRUE(plugin->IsInputOpen());
    plugin->part.store(4);
    plugin->RequestPatch();
    ASSERT_TRUE(host.WaitForCalls(240)) << "no patch came back";
    const Bytes state = plugin->SaveState();

    WorstCallTimes times("TorvoVirusTi after its JACK server was killed");
    server.Kill();
    ReturnsWithin("the audio thread's notes beside the host's parameter changes", [&] {
        std::thread audio([&] {
            for (int i = 0; i < 3000; ++i) {
                times.Time("note on, note off, bend", [&] {
                    plugin->NoteOn(0, 60, 100);
                    plugin->NoteOff(0, 60, 0);
                    plugin->PitchBend(0, 0.25f);
                });
            }
        });
        for (int i = 0; i < 1000; ++i)
            times.Time("parameter change", [&] { plugin->SetParameter(i % 240, float(i % 128) / 127.0f); });
        audio.join();
    });
    EXPECT_TRUE(BecomesTrue([&] { return !plugin->IsOutputOpen() && !plugin->IsInputOpen(); }))
        << "the ports still count as open";
    ReturnsWithin("state loads, reopenings, requests and uploads", [&] {
        for (int i = 0; i < 5; ++i) {
            times.Time("state load", [&] { plugin->LoadState(state); });
            times.Time("reopening", [&] { plugin->ReopenPorts(); });
            times.Time("patch request", [&] { plugin->RequestPatch(); });
            times.Time("patch upload", [&] { plugin->SendPatch(); });
            times.Time("state save", [&] { plugin->SaveState(); });
        }
        times.Time("the synthesizer's ports going", [&] { synth.reset(); });
    });
    EXPECT_FALSE(plugin->IsOutputOpen());
    EXPECT_FALSE(plugin->IsInputOpen());
    EXPECT_EQ(plugin->SaveState(), state) << "the names, the part and the patch stay";
    EXPECT_EQ(plugin->GetParameter(999 % 240), float(999 % 128) / 127.0f);
    for (const auto& box : boxes.Boxes())
        ADD_FAILURE() << "a box without ports to open: " << box.text;

    // The new server's synthesizer has ports of other names: chosen as the editor chooses
    // them, then loaded with a state that names them.
    ASSERT_TRUE(server.Start());
    synth = std::make_unique<virussim::VirusSimulator>();
    plugin->SetOutputPortName(synth->InputPortName());
    plugin->SetInputPortName(synth->OutputPortName());
    EXPECT_TRUE(plugin->IsOutputOpen());
    EXPECT_TRUE(plugin->IsInputOpen());
    plugin->LoadState(Chunk(synth->OutputPortName(), synth->InputPortName(), 4, virussim::VirusSimulator::Dump(4)));
    EXPECT_TRUE(plugin->IsOutputOpen());
    EXPECT_TRUE(plugin->IsInputOpen());
    ASSERT_TRUE(synth->WaitForReceived(3));
    const auto received = synth->Received();
    EXPECT_EQ(received[0].bytes, kSequencerMode);
    EXPECT_EQ(received[1].bytes, kSequencerMode);
    host.Clear();
    plugin->RequestPatch();
    EXPECT_TRUE(host.WaitForCalls(240)) << "no patch came back from the new server";
    EXPECT_TRUE(boxes.Boxes().empty());

    // Destroyed with the ports open when the server goes away a second time.
    server.Kill();
    ReturnsWithin("destruction", [&] {
        times.Time("destruction", [&] { plugin.reset(); });
        synth.reset();
    });
}

}  // namespace
