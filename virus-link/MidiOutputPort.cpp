#include "MidiOutputPort.h"

#include "PortOpening.h"

MidiOutputPort::MidiOutputPort(const std::string& clientName, RtMidi::Api api)
{
    try {
        midi = CreateMidiOut(clientName, api);
    } catch (const RtMidiError& error) {
        midi.reset();
        initError = error;
    }
}

MidiOutputPort::~MidiOutputPort()
{
    if (midi) {
        midi->closePort();
        // RtMidi's JACK output frees its queue before it closes its client, while a process
        // callback that found the port still open may be reading the queue. Once the server
        // has started two more cycles that callback has ended, and later ones see the port
        // closed and leave the queue alone. (The clock is there once a JACK port was opened.)
        if (clock)
            clock->WaitForCycles();
    }
    midi.reset();
}

unsigned MidiOutputPort::GetPortCount()
{
    return midi ? midi->getPortCount() : 0;
}

std::string MidiOutputPort::GetPortName(unsigned index)
{
    return midi ? midi->getPortName(index) : std::string();
}

void MidiOutputPort::OpenPort(unsigned index, const std::string& portName)
{
    if (!midi)
        throw initError;
    OpenListedPort(*midi, clock, index, portName);
}

void MidiOutputPort::OpenVirtualPort(const std::string& portName)
{
    if (!midi)
        throw initError;
    midi->openVirtualPort(portName);
    // Taken now, not when the port goes: closing is when the server is busiest.
    if (!clock && midi->getCurrentApi() == RtMidi::UNIX_JACK)
        clock = JackCycleClock::Acquire();
}

void MidiOutputPort::ClosePort()
{
    if (midi)
        midi->closePort();
}

bool MidiOutputPort::IsPortOpen() const
{
    return midi && midi->isPortOpen();
}

RtMidi::Api MidiOutputPort::GetCurrentApi() const
{
    return midi ? midi->getCurrentApi() : RtMidi::UNSPECIFIED;
}

void MidiOutputPort::SendMessage(const std::vector<unsigned char>& message)
{
    if (midi)
        midi->sendMessage(&message);
}

void MidiOutputPort::SendMessage(const uint8_t* data, size_t length)
{
    if (midi)
        midi->sendMessage(data, length);
}
