// Which RtMidi API the suite's MIDI ports use, and the one place where RtMidi objects are made.
//
// RtMidi's default API tries the ALSA sequencer first and throws when there is none (no
// /dev/snd/seq: containers, machines without sound support) without trying JACK. So the
// suite takes the default API where the ALSA sequencer exists and JACK otherwise. The
// environment variable TORVO_MIDI_API=alsa or =jack forces one; any other value, or none,
// chooses as above. On Windows there is one API, Windows MultiMedia, and nothing to choose.
#pragma once

#include <memory>
#include <string>

#include <RtMidi.h>

// The API for a new RtMidi object on this machine: UNSPECIFIED (RtMidi's default), LINUX_ALSA
// or UNIX_JACK; WINDOWS_MM on Windows.
RtMidi::Api ChooseMidiApi();

// The rule behind ChooseMidiApi: `forced` is the variable's value (null when unset).
RtMidi::Api ChooseMidiApi(const char* forced, bool alsaSequencerPresent);

// `clientName` followed by a suffix that no other JACK client of the server has: the name every
// JACK client of ours opens with (jackd 1.9.21 mishandles two clients asking for one name).
std::string JackClientName(const std::string& clientName);

// Both throw RtMidiError when the API cannot be initialised. On JACK the client's name is
// JackClientName(clientName), handed back in `madeName` when given.
std::unique_ptr<RtMidiIn> CreateMidiIn(const std::string& clientName, unsigned queueSizeLimit,
                                       RtMidi::Api api = ChooseMidiApi(), std::string* madeName = nullptr);
std::unique_ptr<RtMidiOut> CreateMidiOut(const std::string& clientName, RtMidi::Api api = ChooseMidiApi(),
                                         std::string* madeName = nullptr);

// Keeps an RtMidi object whose JACK server went away for the rest of the process, never
// destroyed: its destructor would call libjack on a client that libjack may already have
// freed (JackCycleClock.h), and RtMidi's JACK output would first wait a second for a process
// cycle that never comes. `keep` is whatever the object's callback still points to. Costs the
// object's memory, about 17 KiB for an output, once for each port and each server that went
// away. Any thread.
void Bury(std::unique_ptr<RtMidiIn> midi, std::shared_ptr<void> keep);
void Bury(std::unique_ptr<RtMidiOut> midi);
