// A MIDI input port through RtMidi, on the API that MidiApi.h chooses, whose ClosePort keeps
// the promise the Virus plug-ins rely on: once it returns, no callback is running and none
// will start, whatever the API. RtMidi's own closePort on JACK returns while a callback may
// still run on libjack's process thread, and destroying the input cancels that thread.
//
// Failures arrive as RtMidiError. When RtMidi cannot even be initialised (a forced API that
// the machine lacks), the port is still constructed: it lists no ports and OpenPort throws
// the initialisation's error, so the plug-in reports it where it reports any port failure.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <RtMidi.h>

#include "CallbackGate.h"
#include "MidiApi.h"

class JackCycleClock;

class MidiInputPort {
public:
    using Callback = void (*)(double timeStamp, std::vector<unsigned char>* message, void* userData);

    MidiInputPort(const std::string& clientName, unsigned queueSizeLimit, RtMidi::Api api = ChooseMidiApi());
    // Closes the port first, so no callback outlives the object.
    ~MidiInputPort();
    MidiInputPort(const MidiInputPort&) = delete;
    MidiInputPort& operator=(const MidiInputPort&) = delete;

    // The callback runs on RtMidi's input thread (libjack's process thread on JACK) for every
    // message while the port is open. Setting it waits for a callback that is running.
    void SetCallback(Callback callback, void* userData);

    // Which message types RtMidi drops; SysEx is dropped unless `sysex` is false.
    void IgnoreTypes(bool sysex, bool time, bool sense);

    unsigned GetPortCount();
    std::string GetPortName(unsigned index);

    // Connects to port `index` of GetPortCount's list under our port name `portName`, and
    // returns once messages sent to it from then on arrive. Throws RtMidiError.
    void OpenPort(unsigned index, const std::string& portName);
    // A port of our own that other clients connect to (the test synthesizer uses it).
    void OpenVirtualPort(const std::string& portName);

    // Closing a closed port does nothing. Must not be called by a thread that a running
    // callback waits for (it would wait for that callback). From inside the callback itself
    // it returns without waiting for that callback.
    void ClosePort();

    bool IsPortOpen() const;
    // The API in use (UNSPECIFIED when RtMidi could not be initialised).
    RtMidi::Api GetCurrentApi() const;

private:
    static void Deliver(double timeStamp, std::vector<unsigned char>* message, void* self);

    CallbackGate gate;
    Callback callback = nullptr;
    void* userData = nullptr;
    RtMidiError initError{"", RtMidiError::UNSPECIFIED};
    // Held from the first JACK opening on, so reopening does not open a new JACK client.
    std::shared_ptr<JackCycleClock> clock;
    // Declared last: destroyed first, while the gate it delivers through still exists.
    std::unique_ptr<RtMidiIn> midi;
};
