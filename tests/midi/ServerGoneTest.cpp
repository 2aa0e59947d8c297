// The link's ports when their JACK server goes away mid-session (killed, as a crash would end
// it): no call waits for the dead server, the ports count as closed, and on a new server the
// same port objects open and carry messages again.
#include <gtest/gtest.h>

#include <thread>

#include "BoundedCall.h"
#include "JackTestSupport.h"
#include "MidiInputPort.h"
#include "MidiOutputPort.h"
#include "MidiPortLists.h"
#include "PrivateJackServer.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Received {
    std::mutex lock;
    std::vector<Bytes> messages;
    static void Callback(double, std::vector<unsigned char>* message, void* self)
    {
        auto* r = static_cast<Received*>(self);
        std::lock_guard<std::mutex> guard(r->lock);
        r->messages.emplace_back(message->begin(), message->end());
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return messages.size();
    }
};

void OpenOn(MidiOutputPort& out, MidiInputPort& in, const virussim::VirusSimulator& synth)
{
    const int o = FindPort(out, synth.InputPortName());
    const int i = FindPort(in, synth.OutputPortName());
    ASSERT_GE(o, 0);
    ASSERT_GE(i, 0);
    out.OpenPort(static_cast<unsigned>(o), "RtMidi Output");
    in.OpenPort(static_cast<unsigned>(i), "RtMidi Input");
    ASSERT_TRUE(out.IsPortOpen());
    ASSERT_TRUE(in.IsPortOpen());
}

TEST(ServerGone, PortsCloseWithoutWaitingAndOpenAgainOnANewServer)
{
    PrivateJackServer server;
    ASSERT_TRUE(server.Start());
    auto synth = std::make_unique<virussim::VirusSimulator>();
    Received received;
    MidiOutputPort out("RtMidi Output Client", RtMidi::UNIX_JACK);
    MidiInputPort in("RtMidi Input Client", 100, RtMidi::UNIX_JACK);
    in.SetCallback(&Received::Callback, &received);
    in.IgnoreTypes(false, true, true);
    ASSERT_NO_FATAL_FAILURE(OpenOn(out, in, *synth));
    const Bytes dump = virussim::VirusSimulator::Dump(3);
    out.SendMessage(dump);
    ASSERT_TRUE(synth->WaitForReceived(1));

    server.Kill();
    // More than RtMidi's buffer and the port's waiting room hold together: RtMidi would spin
    // for ever on the first message without room.
    ReturnsWithin("sending to a dead server", [&] {
        for (int i = 0; i < 250; ++i)
            out.SendMessage(dump);
    });
    EXPECT_TRUE(BecomesTrue([&] { return !out.IsPortOpen() && !in.IsPortOpen(); }))
        << "the ports still count as open";
    ReturnsWithin("the port lists and the ports' calls", [&] {
        EXPECT_EQ(out.GetPortCount(), 0u);
        EXPECT_EQ(in.GetPortCount(), 0u);
        EXPECT_TRUE(ListInputPorts().empty());
        EXPECT_TRUE(ListOutputPorts().empty());
        EXPECT_THROW(out.OpenPort(0, "RtMidi Output"), RtMidiError);
        EXPECT_THROW(in.OpenPort(0, "RtMidi Input"), RtMidiError);
        out.SendMessage(dump);
        out.ClosePort();
        in.ClosePort();
        synth.reset();
    });
    {
        // Made while the server is dead, destroyed likewise.
        ReturnsWithin("ports made and destroyed without a server", [] {
            MidiOutputPort lateOut("RtMidi Output Client", RtMidi::UNIX_JACK);
            MidiInputPort lateIn("RtMidi Input Client", 100, RtMidi::UNIX_JACK);
            EXPECT_EQ(lateOut.GetPortCount(), 0u);
        });
    }

    ASSERT_TRUE(server.Start());
    synth = std::make_unique<virussim::VirusSimulator>();
    ASSERT_TRUE(BecomesTrue([&] { return FindPort(out, synth->InputPortName()) >= 0; }))
        << "the new server's ports are not listed";
    ASSERT_NO_FATAL_FAILURE(OpenOn(out, in, *synth));
    out.SendMessage(dump);
    ASSERT_TRUE(synth->WaitForReceived(1)) << "nothing arrived on the new server";
    EXPECT_EQ(synth->Received()[0].bytes, dump);
    synth->SendDump(5);
    EXPECT_TRUE(BecomesTrue([&] { return received.Count() >= 1; })) << "nothing came in on the new server";
}

// Killed while a new connection waits to carry messages and while the port is closing: the
// waiting messages are dropped and the destructor does not wait for them.
TEST(ServerGone, WaitingMessagesAreDroppedNotWaitedFor)
{
    PrivateJackServer server;
    ASSERT_TRUE(server.Start());
    auto synth = std::make_unique<virussim::VirusSimulator>();
    auto out = std::make_unique<MidiOutputPort>("RtMidi Output Client", RtMidi::UNIX_JACK);
    const int index = FindPort(*out, synth->InputPortName());
    ASSERT_GE(index, 0);
    out->OpenPort(static_cast<unsigned>(index), "RtMidi Output");
    server.Kill();
    ReturnsWithin("sending, closing and destroying after the kill", [&] {
        for (int i = 0; i < 100; ++i)
            out->SendMessage(Bytes{0xB0, 0x01, static_cast<uint8_t>(i)});
        out->ClosePort();
        out.reset();
        synth.reset();
    });
}

}  // namespace
