#include "MidiInputPort.h"

#include <cerrno>

#include "JackConnection.h"
#include "JackCycleClock.h"

MidiInputPort::MidiInputPort(const std::string& clientName, unsigned queueSizeLimit, RtMidi::Api api)
    : api(api), clientName(clientName), queueSizeLimit(queueSizeLimit)
{
    std::lock_guard<std::mutex> guard(mutex);
    if (!Jack()) {
        try {
            MakeReceiver();
            midi = CreateMidiIn(clientName, queueSizeLimit, api);
        } catch (const RtMidiError& error) {
            midi.reset();
            initError = error;
            return;
        }
        // RtMidi's default API takes JACK where the ALSA sequencer lists no port.
        if (midi->getCurrentApi() != RtMidi::UNIX_JACK) {
            Made();
            return;
        }
        midi.reset();
        this->api = RtMidi::UNIX_JACK;
    }
    HaveMidi();
}

MidiInputPort::~MidiInputPort()
{
    ClosePort();
    std::lock_guard<std::mutex> guard(mutex);
    if (Jack())
        JackCycleClock::FinishClearUp();
    if (!midi)
        return;
    // Only now may RtMidi stop its thread: no callback of ours can be running on it. On JACK
    // RtMidi unregisters the port first, and libjack 1.9.21 walks a client's list of ports on
    // its notification thread, without a lock, whenever a change of the graph (the
    // disconnection just made, say) makes the server send new latencies: unregistering in the
    // middle of that walk crashes it. The server's next two cycles give the walk time to end.
    if (!Jack())
        midi.reset();
    else if (SessionGone() || !clock->WaitForCycles() || !clock->Use([&] { midi.reset(); }))
        BuryDead();
}

// Before each RtMidi object is made: its thread, started as it is made, then sees the
// receiver whole.
void MidiInputPort::MakeReceiver()
{
    receiver = std::make_shared<Receiver>();
    receiver->callback = callback;
    receiver->userData = userData;
}

// Set once for each RtMidi object: RtMidi's callback is only the way into the gate.
void MidiInputPort::Made()
{
    midi->setCallback(&MidiInputPort::Deliver, receiver.get());
    midi->ignoreTypes(ignoreSysEx, ignoreTime, ignoreSense);
}

bool MidiInputPort::SessionGone() const
{
    return clock && clock->Gone();
}

void MidiInputPort::BuryDead()
{
    // The gate stays closed: a callback of the buried object reaches nothing.
    if (receiver)
        receiver->gate.Close();
    Bury(std::move(midi), receiver);
    receiver.reset();
    clock.reset();
    ownPort.clear();
    target.clear();
    open.store(false);
}

bool MidiInputPort::HaveMidi()
{
    if (midi && SessionGone())
        BuryDead();
    if (midi)
        return true;
    if (!MakeOnServer(clock, initError, [&] {
            MakeReceiver();
            midi = CreateMidiIn(clientName, queueSizeLimit, api, &jackClientName);
            Made();
        })) {
        midi.reset();
        clock.reset();
        return false;
    }
    generation.store(clock->Generation());
    return true;
}

void MidiInputPort::Deliver(double timeStamp, std::vector<unsigned char>* message, void* to)
{
    auto* receiver = static_cast<Receiver*>(to);
    receiver->gate.Pass([&] {
        if (receiver->callback != nullptr)
            receiver->callback(timeStamp, message, receiver->userData);
    });
}

void MidiInputPort::SetCallback(Callback newCallback, void* newUserData)
{
    std::lock_guard<std::mutex> guard(mutex);
    callback = newCallback;
    userData = newUserData;
    if (!receiver)
        return;
    const bool wasOpen = receiver->gate.IsOpen();
    receiver->gate.Close();
    receiver->callback = newCallback;
    receiver->userData = newUserData;
    if (wasOpen)
        receiver->gate.Open();
}

void MidiInputPort::IgnoreTypes(bool sysex, bool time, bool sense)
{
    std::lock_guard<std::mutex> guard(mutex);
    ignoreSysEx = sysex;
    ignoreTime = time;
    ignoreSense = sense;
    if (!midi)
        return;
    if (!Jack())
        midi->ignoreTypes(sysex, time, sense);
    else
        clock->Use([&] { midi->ignoreTypes(sysex, time, sense); });
}

unsigned MidiInputPort::GetPortCount()
{
    std::lock_guard<std::mutex> guard(mutex);
    if (!Jack())
        return midi ? midi->getPortCount() : 0;
    unsigned count = 0;
    if (HaveMidi())
        clock->Use([&] { count = midi->getPortCount(); });
    return count;
}

std::string MidiInputPort::GetPortName(unsigned index)
{
    std::lock_guard<std::mutex> guard(mutex);
    if (!Jack())
        return midi ? midi->getPortName(index) : std::string();
    std::string name;
    if (HaveMidi())
        clock->Use([&] { name = midi->getPortName(index); });
    return name;
}

void MidiInputPort::OpenPort(unsigned index, const std::string& portName)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (!Jack()) {
        if (!midi)
            throw initError;
        midi->openPort(index, portName);
        receiver->gate.Open();
        open.store(midi->isPortOpen());
        return;
    }
    if (!HaveMidi())
        throw initError;
    std::string name;
    clock->Use([&] { name = midi->getPortName(index); });
    if (name.empty())
        throw RtMidiError("no MIDI port at index " + std::to_string(index), RtMidiError::INVALID_PARAMETER);
    // One port of ours for the object's life; openings change only its connection, made by
    // name, so it reaches the port that `index` named here whatever appears or goes meanwhile.
    if (ownPort.empty()) {
        if (!clock->Use([&] { midi->openVirtualPort(portName); }))
            throw JackServerWentAway();
        ownPort = jackClientName + ":" + portName;
    }
    if (!target.empty() && target != name) {
        clock->Use([&] { clock->Disconnect(target, ownPort); });
        target.clear();
    }
    int result = -1;
    if (!clock->Use([&] { result = clock->Connect(name, ownPort); })) {
        BuryDead();
        throw JackServerWentAway();
    }
    if (result != 0 && result != EEXIST)
        ThrowRefusedConnection(clock, name, [&] { BuryDead(); });
    target = name;
    const std::shared_ptr<JackCycleClock> session = clock;
    lock.unlock();
    session->WaitForCycles();
    lock.lock();
    if (receiver && !SessionGone()) {
        receiver->gate.Open();
        open.store(true);
    }
}

void MidiInputPort::OpenVirtualPort(const std::string& portName)
{
    std::lock_guard<std::mutex> guard(mutex);
    if (!Jack()) {
        if (!midi)
            throw initError;
        midi->openVirtualPort(portName);
    } else {
        if (!HaveMidi())
            throw initError;
        if (!clock->Use([&] { midi->openVirtualPort(portName); }))
            throw JackServerWentAway();
        ownPort = jackClientName + ":" + portName;
    }
    receiver->gate.Open();
    open.store(true);
}

void MidiInputPort::ClosePort()
{
    std::lock_guard<std::mutex> guard(mutex);
    open.store(false);
    if (receiver)
        receiver->gate.Close();
    if (!midi)
        return;
    if (!Jack()) {
        midi->closePort();
        return;
    }
    if (SessionGone()) {
        BuryDead();
        return;
    }
    if (!target.empty()) {
        clock->Use([&] { clock->Disconnect(target, ownPort); });
        target.clear();
    }
}

bool MidiInputPort::IsPortOpen() const
{
    return open.load() && (!Jack() || generation.load() == JackCycleClock::Deaths());
}

RtMidi::Api MidiInputPort::GetCurrentApi() const
{
    std::lock_guard<std::mutex> guard(mutex);
    if (Jack())
        return RtMidi::UNIX_JACK;
    return midi ? midi->getCurrentApi() : RtMidi::UNSPECIFIED;
}
