#include "CallbackGate.h"

#include <chrono>

CallbackGate::Inside::Inside(CallbackGate* gate)
    : gate(gate), outer(gate->delivering.exchange(std::this_thread::get_id()))
{
}

CallbackGate::Inside::~Inside()
{
    gate->delivering.store(outer);
    gate->running.fetch_sub(1);
}

void CallbackGate::Close()
{
    open.store(false);
    // A callback cannot wait for itself to return.
    const int self = delivering.load() == std::this_thread::get_id() ? 1 : 0;
    // Polled rather than signalled, so the delivering thread never locks and never touches
    // the gate after its count drops. Closing is rare; a callback lasts a message's decoding.
    while (running.load() > self)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}
