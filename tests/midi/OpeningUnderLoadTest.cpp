// No message sent after an opening is lost, however slow the machine: here every core busy
// twice over with threads of the test's own while the output port opens and sends a hundred
// times.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "BoundedCall.h"
#include "JackTestSupport.h"
#include "MidiOutputPort.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Spinning threads, two for each core, for as long as the object lives.
class CpuHogs {
public:
    CpuHogs()
    {
        const unsigned count = 2 * std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            threads.emplace_back([this] {
                unsigned long spins = 0;
                while (!stop.load(std::memory_order_relaxed))
                    ++spins;
                sink.fetch_add(spins, std::memory_order_relaxed);
            });
    }
    ~CpuHogs()
    {
        stop = true;
        for (auto& t : threads)
            t.join();
    }

private:
    std::atomic<bool> stop{false};
    std::atomic<unsigned long> sink{0};
    std::vector<std::thread> threads;
};

Bytes Numbered(int i)
{
    return {0xF0, 0x7D, static_cast<uint8_t>(i >> 7), static_cast<uint8_t>(i & 0x7F), 0xF7};
}

std::vector<Bytes> BytesOf(const virussim::VirusSimulator& synth)
{
    std::vector<Bytes> messages;
    for (const auto& m : synth.Received())
        messages.push_back(m.bytes);
    return messages;
}

using OpeningUnderLoad = WithSimulator;

// Each opening sends at once and closes at once, before its connection can carry anything.
// Alternating between two synthesizers makes every opening a new connection; staying on one
// reopens the connection that is still being closed.
TEST_F(OpeningUnderLoad, EveryMessageSentRightAfterAnOpeningArrivesInOrder)
{
    virussim::VirusSimulator second;
    for (const bool alternate : {true, false}) {
        SCOPED_TRACE(alternate ? "alternating between two synthesizers" : "one synthesizer");
        synth->ClearReceived();
        second.ClearReceived();
        constexpr int kOpenings = 100;
        std::vector<Bytes> expectedFirst, expectedSecond;
        {
            MidiOutputPort out("RtMidi Output Client", RtMidi::UNIX_JACK);
            CpuHogs hogs;
            for (int i = 0; i < kOpenings; ++i) {
                const bool toSecond = alternate && i % 2 == 1;
                const int index = FindPort(out, (toSecond ? second : *synth).InputPortName());
                ASSERT_GE(index, 0);
                out.OpenPort(static_cast<unsigned>(index), "RtMidi Output");
                out.SendMessage(Numbered(i));
                out.ClosePort();
                (toSecond ? expectedSecond : expectedFirst).push_back(Numbered(i));
            }
        }
        ASSERT_TRUE(synth->WaitForReceived(expectedFirst.size(), std::chrono::seconds(20)));
        ASSERT_TRUE(second.WaitForReceived(expectedSecond.size(), std::chrono::seconds(20)));
        EXPECT_EQ(BytesOf(*synth), expectedFirst);
        EXPECT_EQ(BytesOf(second), expectedSecond);
    }
}

// More than RtMidi's own buffer holds, sent at once on a new connection while the machine is
// busy: everything waits in the port and arrives whole and in order.
TEST_F(OpeningUnderLoad, ABurstLargerThanRtMidisBufferArrivesWhole)
{
    Bytes dump = virussim::VirusSimulator::Dump(1);
    MidiOutputPort out("RtMidi Output Client", RtMidi::UNIX_JACK);
    const int index = FindPort(out, synth->InputPortName());
    ASSERT_GE(index, 0);
    constexpr int kDumps = 60;  // 60 x 528 bytes: twice RtMidi's 16 KiB, within the port's 64 KiB
    {
        CpuHogs hogs;
        out.OpenPort(static_cast<unsigned>(index), "RtMidi Output");
        ReturnsWithin("sending the burst", [&] {
            for (int i = 0; i < kDumps; ++i) {
                dump[8] = static_cast<uint8_t>(i);
                out.SendMessage(dump);
            }
        });
        ASSERT_TRUE(synth->WaitForReceived(kDumps, std::chrono::seconds(20))) << synth->ReceivedCount() << " arrived";
    }
    const auto received = synth->Received();
    ASSERT_EQ(received.size(), size_t(kDumps));
    for (int i = 0; i < kDumps; ++i)
        EXPECT_EQ(received[size_t(i)].bytes[8], i);
}

}  // namespace
