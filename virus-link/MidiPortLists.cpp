#include "MidiPortLists.h"

#include "MidiInputPort.h"
#include "MidiOutputPort.h"

namespace {

// Through the link's port objects, which keep the rules of a JACK server that went away.
template <typename Port>
std::vector<std::string> Names(Port& port)
{
    std::vector<std::string> names;
    const unsigned count = port.GetPortCount();
    for (unsigned i = 0; i < count; ++i)
        names.push_back(port.GetPortName(i));
    return names;
}

}  // namespace

std::vector<std::string> ListInputPorts()
{
    try {
        MidiInputPort in("RtMidi Input Client", 100);
        return Names(in);
    } catch (const RtMidiError&) {
        return {};
    }
}

std::vector<std::string> ListOutputPorts()
{
    try {
        MidiOutputPort out("RtMidi Output Client");
        return Names(out);
    } catch (const RtMidiError&) {
        return {};
    }
}
