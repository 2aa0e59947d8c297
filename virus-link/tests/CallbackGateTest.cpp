// The gate behind MidiInputPort::ClosePort, driven by a thread of the test's own in place of
// RtMidi's input thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "CallbackGate.h"

namespace {

using namespace std::chrono_literals;

TEST(CallbackGate, PassesOnlyWhileOpen)
{
    CallbackGate gate;
    int calls = 0;
    EXPECT_FALSE(gate.Pass([&] { ++calls; }));
    gate.Open();
    EXPECT_TRUE(gate.Pass([&] { ++calls; }));
    gate.Close();
    EXPECT_FALSE(gate.Pass([&] { ++calls; }));
    EXPECT_EQ(calls, 1);
    gate.Close();  // closing a closed gate returns at once
}

// Close returns only after a slow callback has ended, and nothing passes afterwards although
// the delivering thread goes on delivering.
TEST(CallbackGate, CloseWaitsForRunningCallbackAndStopsLaterOnes)
{
    CallbackGate gate;
    gate.Open();
    std::atomic<bool> started{false}, ended{false}, stop{false};
    std::atomic<int> calls{0};
    std::thread deliverer([&] {
        while (!stop) {
            gate.Pass([&] {
                if (++calls == 1) {
                    started = true;
                    std::this_thread::sleep_for(150ms);
                    ended = true;
                }
            });
        }
    });
    while (!started)
        std::this_thread::yield();
    gate.Close();
    EXPECT_TRUE(ended) << "Close returned while the callback was still running";
    const int callsAtClose = calls;
    std::this_thread::sleep_for(20ms);
    stop = true;
    deliverer.join();
    EXPECT_EQ(calls, callsAtClose) << "a callback started after Close returned";
}

TEST(CallbackGate, CloseFromInsideItsOwnCallbackDoesNotWaitForItself)
{
    CallbackGate gate;
    gate.Open();
    std::thread deliverer([&] { gate.Pass([&] { gate.Close(); }); });
    deliverer.join();
    EXPECT_FALSE(gate.IsOpen());
    EXPECT_FALSE(gate.Pass([] {}));
}

TEST(CallbackGate, CallbackThatThrowsIsNoLongerCounted)
{
    CallbackGate gate;
    gate.Open();
    EXPECT_THROW(gate.Pass([] { throw std::runtime_error("x"); }), std::runtime_error);
    std::thread closer([&] { gate.Close(); });
    closer.join();  // would hang if the throwing callback were still counted
    SUCCEED();
}

}  // namespace
