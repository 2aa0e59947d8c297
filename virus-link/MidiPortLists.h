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
