// TorvoMorvane when its JACK server goes away mid-session (a server of the test's own, killed
// as a crash would end it): state loads, requests and uploads return at once, the ports count
// as closed, the 16 patches and the port names stay, and on a new server a state load opens
// the ports and uploads every patch again. Prints the worst time each kind of call took after
// the kill.
#include "BoundedCall.h"
#include "ErrorBoxRecorder.h"
#include "JackTestSupport.h"
#include "LibrarianTestSupport.h"
#include "PrivateJackServer.h"
#include "WorstCallTimes.h"

namespace {

using namespace librarian_test;
using virussim::VirusSimulator;

TEST(LibrarianServerGone, NoCallWaitsThePatchesStayAndANewServerServesAgain)
{
    testing_support::ErrorBoxRecorder boxes;
    PrivateJackServer server;
    ASSERT_TRUE(server.Start());
    auto synth = std::make_unique<VirusSimulator>();
    std::vector<Bytes> dumps;
    for (int k = 0; k < 16; ++k)
        dumps.push_back(MakeDump(k, "Slot-" + std::to_string(k), k));
    const Bytes state = MakeChunk(dumps, synth->OutputPortName(), synth->InputPortName());
    auto plugin = std::make_unique<TorvoVirus>();
    plugin->LoadState(state);
    ASSERT_TRUE(plugin->IsInputOpen());
    ASSERT_TRUE(plugin->IsOutputOpen());
    ASSERT_TRUE(synth->WaitForReceived(18)) << "sequencer mode twice and 16 uploads";

    WorstCallTimes times("TorvoMorvane after its JACK server was killed");
    server.Kill();
    ReturnsWithin("state loads, requests and uploads", [&] {
        for (int i = 0; i < 5; ++i) {
            times.Time("state load", [&] { plugin->LoadState(state); });
            times.Time("patch request", [&] { plugin->RequestPatch(i); });
            times.Time("patch upload", [&] { plugin->SendPatch(i); });
            times.Time("state save", [&] { plugin->SaveState(); });
            times.Time("reopening", [&] { plugin->ReopenPorts(); });
        }
        times.Time("the synthesizer's ports going", [&] { synth.reset(); });
    });
    EXPECT_TRUE(BecomesTrue([&] { return !plugin->IsOutputOpen() && !plugin->IsInputOpen(); }))
        << "the ports still count as open";
    EXPECT_EQ(plugin->SaveState(), state) << "the patches and the port names stay";

    ASSERT_TRUE(server.Start());
    synth = std::make_unique<VirusSimulator>();
    const Bytes newState = MakeChunk(dumps, synth->OutputPortName(), synth->InputPortName());
    const size_t boxesBefore = boxes.Boxes().size();
    plugin->LoadState(newState);
    EXPECT_TRUE(plugin->IsInputOpen());
    EXPECT_TRUE(plugin->IsOutputOpen());
    // Sequencer mode when the output opens and again after the state is restored, then the
    // 16 uploads.
    ASSERT_TRUE(synth->WaitForReceived(18)) << "nothing or not everything arrived on the new server";
    const auto received = synth->Received();
    EXPECT_EQ(received[0].bytes, kSequencerMode);
    EXPECT_EQ(received[1].bytes, kSequencerMode);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(received[size_t(k) + 2].bytes, dumps[size_t(k)]) << "slot " << k;
    EXPECT_EQ(boxes.Boxes().size(), boxesBefore);

    server.Kill();
    ReturnsWithin("destruction", [&] {
        times.Time("destruction", [&] { plugin.reset(); });
        synth.reset();
    });
}

}  // namespace
