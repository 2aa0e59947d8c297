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
    if (midi)
        midi->closePort();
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
