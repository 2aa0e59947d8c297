/*
 * Each call makes a temporary RtMidi client, reads the port names through it and destroys it on
 * return, so a list is a snapshot.
 */
#include "MidiPortLists.h"

#include "MidiApi.h"

namespace {

template <typename Port>
std::vector<std::string> Names(Port& port)
{
    std::vector<std::string> names;
    const unsigned count = port.getPortCount();
    for (unsigned i = 0; i < count; ++i)
        names.push_back(port.getPortName(i));
    return names;
}

}  // namespace

std::vector<std::string> ListInputPorts()
{
    try {
        auto in = CreateMidiIn("RtMidi Input Client", 100);
        return Names(*in);
    } catch (const RtMidiError&) {
        // Names read before the error are lost: the result is empty, not partial.
        return {};
    }
}

std::vector<std::string> ListOutputPorts()
{
    try {
        auto out = CreateMidiOut("RtMidi Output Client");
        return Names(*out);
    } catch (const RtMidiError&) {
        return {};
    }
}
