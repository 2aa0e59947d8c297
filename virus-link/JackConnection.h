// How MidiInputPort and MidiOutputPort on JACK make their RtMidi object, and what they say when
// the server is missing or refuses a connection; internal to the link.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include <RtMidi.h>

#include "JackCycleClock.h"

inline RtMidiError NoJackServer()
{
    return RtMidiError("no JACK server is running", RtMidiError::DRIVER_ERROR);
}

inline RtMidiError JackServerWentAway()
{
    return RtMidiError("the JACK server went away", RtMidiError::DRIVER_ERROR);
}

// Makes a port's RtMidi object: `make()` runs inside the running server's clock, which is kept
// in `clock`. False, with `error` saying why, when no server answers, the server went away or
// `make` threw; the caller then drops what `make` made and the clock, in that order.
template <typename Make>
bool MakeOnServer(std::shared_ptr<JackCycleClock>& clock, RtMidiError& error, Make&& make)
{
    clock = JackCycleClock::Acquire();
    if (!clock) {
        error = NoJackServer();
        return false;
    }
    try {
        if (clock->Use(std::forward<Make>(make)))
            return true;
        error = JackServerWentAway();
    } catch (const RtMidiError& thrown) {
        error = thrown;
    }
    return false;
}

// Throws for a connection to `name` that the server refused. A server that went away a moment
// ago still lists its ports; its refusal is told apart from a port's by whether it runs another
// cycle, and then `buryDead` forgets what belonged to it first.
template <typename BuryDead>
[[noreturn]] void ThrowRefusedConnection(std::shared_ptr<JackCycleClock> session, const std::string& name,
                                         BuryDead&& buryDead)
{
    if (!session->WaitForCycles(1)) {
        buryDead();
        throw JackServerWentAway();
    }
    throw RtMidiError("could not connect to MIDI port " + name, RtMidiError::DRIVER_ERROR);
}
