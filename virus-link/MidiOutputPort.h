// A MIDI output port through RtMidi, on the API that MidiApi.h chooses, whose OpenPort returns
// only once a message sent next will arrive. On JACK, RtMidi's openPort makes the connection
// in the server's graph, but the graph takes effect at a later process cycle: a message sent
// at once is sometimes lost. The Virus plug-ins send the sequencer-mode message right after
// every opening.
//
// Failures arrive as RtMidiError, as with MidiInputPort; an output that RtMidi could not
// initialise lists no ports and its OpenPort throws the initialisation's error.
// SendMessage is not serialised here: callers that send from several threads hold their lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <RtMidi.h>

#include "MidiApi.h"

class JackCycleClock;

class MidiOutputPort {
public:
    explicit MidiOutputPort(const std::string& clientName, RtMidi::Api api = ChooseMidiApi());
    // On JACK, after a port was opened, waits a few process periods: RtMidi would otherwise
    // free what a running process callback still reads.
    ~MidiOutputPort();
    MidiOutputPort(const MidiOutputPort&) = delete;
    MidiOutputPort& operator=(const MidiOutputPort&) = delete;

    unsigned GetPortCount();
    std::string GetPortName(unsigned index);

    // Connects to port `index` of GetPortCount's list under our port name `portName`. On
    // JACK it then waits until the connection carries messages, at most a few process
    // periods. Throws RtMidiError.
    void OpenPort(unsigned index, const std::string& portName);
    // A port of our own that other clients connect to (the test synthesizer uses it).
    void OpenVirtualPort(const std::string& portName);
    void ClosePort();
    bool IsPortOpen() const;
    RtMidi::Api GetCurrentApi() const;

    // One complete message, handed to RtMidi as it is. Throws RtMidiError.
    void SendMessage(const std::vector<unsigned char>& message);
    void SendMessage(const uint8_t* data, size_t length);

private:
    RtMidiError initError{"", RtMidiError::UNSPECIFIED};
    // Held from the first JACK opening on, so reopening does not open a new JACK client; the
    // destructor waits on it.
    std::shared_ptr<JackCycleClock> clock;
    std::unique_ptr<RtMidiOut> midi;
};
