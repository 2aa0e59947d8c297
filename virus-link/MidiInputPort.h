// A MIDI input port through RtMidi, on the API that MidiApi.h chooses, whose ClosePort keeps
// the promise the Virus plug-ins rely on: once it returns, no callback is running and none
// will start, whatever the API. RtMidi's own closePort on JACK returns while a callback may
// still run on libjack's process thread, and destroying the input cancels that thread.
//
// Failures arrive as RtMidiError. When RtMidi cannot even be initialised (a forced API that
// the machine lacks, or on JACK no server answers), the port is still constructed: it lists no
// ports and OpenPort throws the initialisation's error, so the plug-in reports it where it
// reports any port failure.
//
// On JACK the port is connected by name, and once the server went away it counts as closed
// and its RtMidi object is buried (MidiApi.h); the next opening, on a server that runs again,
// starts afresh with a new one.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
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
    // returns once messages sent to it from then on arrive (on JACK: once the server has
    // started two cycles since; sooner when it went away or stopped). Throws RtMidiError.
    void OpenPort(unsigned index, const std::string& portName);
    // A port of our own that other clients connect to (the test synthesizer uses it).
    void OpenVirtualPort(const std::string& portName);

    // Closing a closed port does nothing. Must not be called by a thread that a running
    // callback waits for (it would wait for that callback). From inside the callback itself
    // it returns without waiting for that callback.
    void ClosePort();

    // Any thread, no lock.
    bool IsPortOpen() const;
    // The API in use (UNSPECIFIED when RtMidi could not be initialised).
    RtMidi::Api GetCurrentApi() const;

private:
    // What RtMidi's callback reaches: made with each RtMidi object and buried with it, since a
    // buried object's thread is never known to have ended.
    struct Receiver {
        CallbackGate gate;
        Callback callback = nullptr;
        void* userData = nullptr;
    };

    static void Deliver(double timeStamp, std::vector<unsigned char>* message, void* receiver);
    bool Jack() const { return api == RtMidi::UNIX_JACK; }
    // The RtMidi object of a running server, made when there is none; false when no server
    // answers. A dead server's object is buried first.
    bool HaveMidi();
    bool SessionGone() const;
    void BuryDead();
    void MakeReceiver();
    void Made();

    RtMidi::Api api;
    const std::string clientName;
    const unsigned queueSizeLimit;
    // Guards what follows; never held by a callback.
    mutable std::mutex mutex;
    Callback callback = nullptr;
    void* userData = nullptr;
    bool ignoreSysEx = true, ignoreTime = true, ignoreSense = true;
    RtMidiError initError{"", RtMidiError::UNSPECIFIED};
    // JACK: the server `midi` belongs to, its client's name, our port's full name once
    // registered and the port connected to.
    std::shared_ptr<JackCycleClock> clock;
    std::string jackClientName;
    std::string ownPort;
    std::string target;
    std::atomic<bool> open{false};
    std::atomic<unsigned> generation{0};
    std::shared_ptr<Receiver> receiver;
    // Declared last: destroyed first, while the receiver it delivers to still exists.
    std::unique_ptr<RtMidiIn> midi;
};
