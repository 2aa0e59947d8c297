// A JACK server that runs, only slowly: in synchronous mode each cycle waits for its slowest
// client, as it does on a loaded machine for a client that ThreadSanitizer slows down. Here
// that client sleeps in its process callback, so cycles start well over a second apart. The
// link must take such a server for a running one: what waits in the output port goes out, and
// a connection the server refuses is reported as refused, not as the server's going away.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "JackTestSupport.h"
#include "MidiOutputPort.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

constexpr auto kSlowCycle = 1500ms;

class SlowClient {
public:
    SlowClient()
    {
        client = jack_client_open("torvo-slow-client", JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        jack_set_process_callback(client, &SlowClient::Process, this);
        active = jack_activate(client) == 0;
    }
    ~SlowClient()
    {
        slow = false;
        if (client != nullptr)
            jack_client_close(client);
    }
    bool Ready() const { return active; }
    void SetSlow(bool on) { slow = on; }

private:
    // The server's process thread.
    static int Process(jack_nframes_t, void* self)
    {
        if (static_cast<SlowClient*>(self)->slow.load())
            std::this_thread::sleep_for(kSlowCycle);
        return 0;
    }

    jack_client_t* client = nullptr;
    bool active = false;
    std::atomic<bool> slow{false};
};

using SlowServer = WithSimulator;

TEST_F(SlowServer, IsTakenForARunningOne)
{
    SlowClient slowClient;
    ASSERT_TRUE(slowClient.Ready());
    UnresponsiveSynth dead;
    ASSERT_TRUE(dead.Ready());
    MidiOutputPort out("RtMidi Output Client", RtMidi::UNIX_JACK);
    const int index = FindPort(out, synth->InputPortName());
    ASSERT_GE(index, 0);
    out.OpenPort(static_cast<unsigned>(index), "RtMidi Output");
    ASSERT_TRUE(out.IsPortOpen());

    slowClient.SetSlow(true);
    // More than RtMidi's ring holds: the rest waits in the port for later cycles.
    constexpr int kDumps = 40;
    Bytes dump = virussim::VirusSimulator::Dump(1);
    for (int i = 0; i < kDumps; ++i) {
        dump[8] = static_cast<uint8_t>(i);
        out.SendMessage(dump);
    }
    EXPECT_TRUE(synth->WaitForReceived(kDumps, 30s)) << synth->ReceivedCount() << " of " << kDumps << " arrived";
    const auto received = synth->Received();
    for (size_t i = 0; i < received.size(); ++i)
        EXPECT_EQ(received[i].bytes[8], i) << "in order";

    const int refusing = FindPort(out, dead.InputPortName());
    ASSERT_GE(refusing, 0);
    try {
        out.OpenPort(static_cast<unsigned>(refusing), "RtMidi Output");
        ADD_FAILURE() << "an inactive client's port was connected to";
    } catch (const RtMidiError& error) {
        EXPECT_EQ(error.getMessage(), "could not connect to MIDI port " + dead.InputPortName());
    }
    slowClient.SetSlow(false);
}

}  // namespace
