#include "CallbackGate.h"

#include <chrono>
#include <thread>

thread_local const CallbackGate* CallbackGate::current = nullptr;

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
