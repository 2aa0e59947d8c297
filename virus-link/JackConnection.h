// What MidiInputPort and MidiOutputPort on JACK say when the server is missing or refuses a
// connection; internal to the link.
#pragma once

#include <memory>
#include <string>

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
