// How MidiInputPort and MidiOutputPort connect to a listed port; internal to the link.
#pragma once

#include <memory>
#include <string>

#include <RtMidi.h>

#include "JackCycleClock.h"

// Connects `midi` to the port listed at `index` under our port name `portName`.
//
// On JACK it returns once the connection carries messages. It also makes sure the connection
// reached the port that `index` named on entry: RtMidi looks the index up again inside
// openPort, and another client's port appearing or going in between shifts every index
// behind it. Then it connects again to that port by name, and throws RtMidiError when the
// port is gone.
template <typename RtPort>
void OpenListedPort(RtPort& midi, std::shared_ptr<JackCycleClock>& clock, unsigned index, const std::string& portName)
{
    if (midi.getCurrentApi() != RtMidi::UNIX_JACK) {
        midi.openPort(index, portName);
        return;
    }
    const std::string target = midi.getPortName(index);
    if (target.empty())
        throw RtMidiError("no MIDI port at index " + std::to_string(index), RtMidiError::INVALID_PARAMETER);
    for (int attempt = 1;; ++attempt) {
        midi.openPort(index, portName);
        if (!midi.isPortOpen())
            return;
        if (!clock)
            clock = JackCycleClock::Acquire();
        if (!clock || clock->WaitUntilConnected(target, portName) != JackCycleClock::Connection::notConnected)
            return;
        midi.closePort();
        bool found = false;
        for (unsigned i = 0, count = midi.getPortCount(); i < count && !found; ++i)
            if (midi.getPortName(i) == target) {
                index = i;
                found = true;
            }
        if (!found || attempt == 3)
            throw RtMidiError("could not connect to MIDI port " + target, RtMidiError::DRIVER_ERROR);
    }
}
