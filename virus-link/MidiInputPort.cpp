/*
 * Puts a gate between RtMidi's callback and the plug-in's. Deliver takes messages through it; the
 * two opening methods open it once the port is made, and ClosePort shuts it before RtMidi closes
 * the port. A null `midi` marks a failed initialisation, so the public methods that use it test it
 * first.
 */
#include "MidiInputPort.h"

#include "PortOpening.h"

MidiInputPort::MidiInputPort(const std::string& clientName, unsigned queueSizeLimit, RtMidi::Api api)
{
    try {
        midi = CreateMidiIn(clientName, queueSizeLimit, api);
        // Set once for the object's life: RtMidi's callback is only the way into the gate.
        midi->setCallback(&MidiInputPort::Deliver, this);
    } catch (const RtMidiError& error) {
        // setCallback can throw after CreateMidiIn succeeded, so the object is dropped here.
        midi.reset();
        initError = error;
    }
}

MidiInputPort::~MidiInputPort()
{
    ClosePort();
    // Only now may RtMidi stop its thread: no callback of ours can be running on it.
    midi.reset();
}

void MidiInputPort::Deliver(double timeStamp, std::vector<unsigned char>* message, void* self)
{
    auto* port = static_cast<MidiInputPort*>(self);
    port->gate.Pass([&] {
        if (port->callback != nullptr)
            port->callback(timeStamp, message, port->userData);
    });
}

void MidiInputPort::SetCallback(Callback newCallback, void* newUserData)
{
    const bool wasOpen = gate.IsOpen();
    // Function and pointer change behind the closed gate, so Deliver cannot pair a new callback
    // with old user data.
    gate.Close();
    callback = newCallback;
    userData = newUserData;
    if (wasOpen)
        gate.Open();
}

void MidiInputPort::IgnoreTypes(bool sysex, bool time, bool sense)
{
    if (midi)
        midi->ignoreTypes(sysex, time, sense);
}

unsigned MidiInputPort::GetPortCount()
{
    return midi ? midi->getPortCount() : 0;
}

std::string MidiInputPort::GetPortName(unsigned index)
{
    return midi ? midi->getPortName(index) : std::string();
}

void MidiInputPort::OpenPort(unsigned index, const std::string& portName)
{
    if (!midi)
        throw initError;
    OpenListedPort(*midi, clock, index, portName);
    // Skipped when OpenListedPort throws: a closed gate then stays closed.
    gate.Open();
}

void MidiInputPort::OpenVirtualPort(const std::string& portName)
{
    if (!midi)
        throw initError;
    midi->openVirtualPort(portName);
    gate.Open();
}

void MidiInputPort::ClosePort()
{
    gate.Close();
    if (midi)
        midi->closePort();
}

bool MidiInputPort::IsPortOpen() const
{
    return midi && midi->isPortOpen();
}

RtMidi::Api MidiInputPort::GetCurrentApi() const
{
    return midi ? midi->getCurrentApi() : RtMidi::UNSPECIFIED;
}
