// The names of the system's MIDI ports, in RtMidi's port order (index i names port i), as the
// Virus editors offer them. Message thread (the editors' constructors).
//
// Neither ever throws: a machine on which RtMidi cannot list ports (no ALSA sequencer and no
// JACK server, or a forced API that is missing) has no ports to offer, and an exception here
// would reach the host from an editor's constructor.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> ListInputPorts();
std::vector<std::string> ListOutputPorts();

// Where the port named `wanted` stands in `port`'s list (a MidiInputPort or MidiOutputPort), or
// -1 when no port has that name; `seen(index, name)` hears every name read. RtMidi looks the
// list up afresh for every name. On JACK a port that a client (our other port among them)
// registers or removes appears or vanishes at one of the server's cycles, which shifts every
// index behind it, so the list can change in the middle of a search and the port asked for be
// skipped. A search during which an index named no port (RtMidi answers an empty name) or the
// count changed is made again, at most three times; an empty name never matches.
template <typename Port, typename Seen>
int FindPortIndex(Port& port, const std::string& wanted, Seen&& seen)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const unsigned before = port.GetPortCount();
        bool whole = true;
        for (unsigned i = 0; i < before && whole; ++i) {
            const std::string name = port.GetPortName(i);
            seen(i, name);
            if (name.empty())
                whole = false;
            else if (name == wanted)
                return static_cast<int>(i);
        }
        if (whole && port.GetPortCount() == before)
            return -1;
    }
    return -1;
}
