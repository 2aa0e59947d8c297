// A JACK client that registers one MIDI port each way and never activates. The server lists
// both ports like any other, but refuses every connection to a port of an inactive client, so
// a plug-in that opens one of them gets the link's RtMidiError: a real device failure, on the
// same JACK server the simulated synthesizer runs on.
#pragma once

#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace librarian_test {

class InactivePeer {
public:
    InactivePeer()
    {
        static std::atomic<int> counter{0};
        const std::string wanted = "torvo-inactive-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        jack_status_t status;
        client = jack_client_open(wanted.c_str(), JackNoStartServer, &status);
        if (client == nullptr)
            throw std::runtime_error("inactive peer: no JACK server (scripts/test.sh starts one)");
        name = jack_get_client_name(client);
        if (jack_port_register(client, "midi-out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0) == nullptr ||
            jack_port_register(client, "midi-in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0) == nullptr) {
            jack_client_close(client);
            throw std::runtime_error("inactive peer: could not register its ports");
        }
    }
    ~InactivePeer() { jack_client_close(client); }
    InactivePeer(const InactivePeer&) = delete;
    InactivePeer& operator=(const InactivePeer&) = delete;

    // Listed among the MIDI inputs (a plug-in's input port would connect to it).
    std::string OutputPortName() const { return name + ":midi-out"; }
    // Listed among the MIDI outputs.
    std::string InputPortName() const { return name + ":midi-in"; }

private:
    jack_client_t* client;
    std::string name;
};

}  // namespace librarian_test
