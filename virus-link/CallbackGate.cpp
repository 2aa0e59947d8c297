#include "CallbackGate.h"

#include <chrono>
#include <thread>

namespace {

// The gate whose callback this thread is running, if any. Kept in this file: reached through
// another unit's TLS wrapper, UBSan takes the store for one to a null pointer.
thread_local const CallbackGate* current = nullptr;

}  // namespace

CallbackGate::Inside::Inside(CallbackGate* gate) : gate(gate), outer(current)
{
    current = gate;
}

CallbackGate::Inside::~Inside()
{
    current = outer;
    gate->running.fetch_sub(1);
}

void CallbackGate::Close()
{
    open.store(false);
    // A callback cannot wait for itself to return.
    const int self = current == this ? 1 : 0;
    // Polled rather than signalled, so the delivering thread never locks and never touches
    // the gate after its count drops. Closing is rare; a callback lasts a message's decoding.
    while (running.load() > self)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}
