// The two promises the link's ports keep over JACK: closing the input ends delivery to the
// callback before it returns, and opening the output returns only once messages sent next
// arrive.
#include <atomic>
#include <chrono>
#include <thread>

#include "JackTestSupport.h"
#include "MidiApi.h"
#include "MidiInputPort.h"
#include "MidiOutputPort.h"

namespace {

using namespace std::chrono_literals;

// The callback's view: how many messages it saw, and whether its first, slow one has ended.
struct SlowReceiver {
    std::atomic<int> calls{0};
    std::atomic<bool> firstStarted{false};
    std::atomic<bool> firstEnded{false};

    static void Callback(double, std::vector<unsigned char>*, void* self)
    {
        auto* r = static_cast<SlowReceiver*>(self);
        if (r->calls++ == 0) {
            r->firstStarted = true;
            // Well below the server's client timeout: JACK's process thread is blocked meanwhile.
            std::this_thread::sleep_for(100ms);
            r->firstEnded = true;
        }
    }

    bool WaitForFirst(std::chrono::milliseconds timeout = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!firstStarted && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return firstStarted;
    }
};

using InputPort = WithSimulator;

TEST_F(InputPort, CloseWaitsForSlowCallbackAndNoneFollows)
{
    SlowReceiver receiver;
    MidiInputPort in("RtMidi Input Client", 100);
    in.SetCallback(&SlowReceiver::Callback, &receiver);
    const int index = FindPort(in, synth->OutputPortName());
    ASSERT_GE(index, 0);
    in.OpenPort(static_cast<unsigned>(index), "RtMidi Input");
    ASSERT_TRUE(in.IsPortOpen());

    synth->SendControlChange(0, 1, 1);
    synth->SendControlChange(0, 1, 2);  // queued behind the slow one
    ASSERT_TRUE(receiver.WaitForFirst());
    in.ClosePort();
    EXPECT_TRUE(receiver.firstEnded) << "ClosePort returned while the callback was running";
    const int callsAtClose = receiver.calls;
    EXPECT_FALSE(in.IsPortOpen());

    for (int i = 0; i < 5; ++i)
        synth->SendControlChange(0, 2, i);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(receiver.calls, callsAtClose) << "a callback arrived after ClosePort";

    // The same object opens again and delivers again.
    const int again = FindPort(in, synth->OutputPortName());
    ASSERT_GE(again, 0);
    in.OpenPort(static_cast<unsigned>(again), "RtMidi Input");
    synth->SendControlChange(0, 3, 3);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (receiver.calls == callsAtClose && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_GT(receiver.calls, callsAtClose);
}

// Destroying the port while its callback runs waits for the callback instead of cancelling
// the thread under it.
TEST_F(InputPort, DestructionWaitsForRunningCallback)
{
    SlowReceiver receiver;
    auto in = std::make_unique<MidiInputPort>("RtMidi Input Client", 100);
    in->SetCallback(&SlowReceiver::Callback, &receiver);
    const int index = FindPort(*in, synth->OutputPortName());
    ASSERT_GE(index, 0);
    in->OpenPort(static_cast<unsigned>(index), "RtMidi Input");
    synth->SendControlChange(0, 1, 1);
    ASSERT_TRUE(receiver.WaitForFirst());
    in.reset();
    EXPECT_TRUE(receiver.firstEnded);
}

TEST_F(InputPort, SysExArrivesOnlyWhenNotIgnored)
{
    std::atomic<int> sysex{0}, other{0};
    struct Counter {
        std::atomic<int>* sysex;
        std::atomic<int>* other;
        static void Callback(double, std::vector<unsigned char>* m, void* self)
        {
            auto* c = static_cast<Counter*>(self);
            ++*(m->front() == 0xF0 ? c->sysex : c->other);
        }
    } counter{&sysex, &other};
    for (bool ignoreSysEx : {true, false}) {
        sysex = 0;
        other = 0;
        MidiInputPort in("RtMidi Input Client", 100);
        in.SetCallback(&Counter::Callback, &counter);
        in.IgnoreTypes(ignoreSysEx, true, true);
        const int index = FindPort(in, synth->OutputPortName());
        ASSERT_GE(index, 0);
        in.OpenPort(static_cast<unsigned>(index), "RtMidi Input");
        synth->SendDump(1);
        synth->SendControlChange(0, 1, 1);  // sent after the dump, so it arrives after it
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (other == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(other, 1);
        EXPECT_EQ(sysex, ignoreSysEx ? 0 : 1) << "ignoring SysEx: " << ignoreSysEx;
    }
}

using OutputPort = WithSimulator;

// Each opening is a new connection; its first message, sent at once, must arrive.
TEST_F(OutputPort, FirstMessageAfterEachOpeningArrives)
{
    const std::vector<uint8_t> mode = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x73, 0x00, 0x7A, 0x01, 0xF7};
    MidiOutputPort out("RtMidi Output Client");
    constexpr int kOpenings = 20;
    for (int i = 0; i < kOpenings; ++i) {
        const int index = FindPort(out, synth->InputPortName());
        ASSERT_GE(index, 0);
        out.OpenPort(static_cast<unsigned>(index), "RtMidi Output");
        ASSERT_TRUE(out.IsPortOpen());
        out.SendMessage(mode);
        ASSERT_TRUE(synth->WaitForReceived(static_cast<size_t>(i + 1))) << "message after opening " << i << " lost";
        out.ClosePort();
    }
    for (const auto& m : synth->Received())
        EXPECT_EQ(m.bytes, mode);
}

TEST_F(OutputPort, MessagesArriveInOrderSent)
{
    MidiOutputPort out("RtMidi Output Client");
    const int index = FindPort(out, synth->InputPortName());
    ASSERT_GE(index, 0);
    out.OpenPort(static_cast<unsigned>(index), "RtMidi Output");
    for (int i = 0; i < 40; ++i)
        out.SendMessage(std::vector<unsigned char>{0xB0, 0x10, static_cast<unsigned char>(i)});
    ASSERT_TRUE(synth->WaitForReceived(40));
    const auto received = synth->Received();
    for (size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].order, i);
        EXPECT_EQ(received[i].bytes, (std::vector<uint8_t>{0xB0, 0x10, static_cast<uint8_t>(i)}));
    }
}

}  // namespace
