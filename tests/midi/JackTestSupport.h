// What the MIDI tests share: the simulated synthesizer as a fixture that fails the test at
// once, with the reason, when no JACK server is there (run the tests through scripts/test.sh),
// a sink that records what a link decodes, safe to read while MIDI input arrives, and a
// client whose ports refuse every connection.
#pragma once

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IMidiSink.h"
#include "ScopedEnv.h"
#include "VirusPatch.h"
#include "VirusSimulator.h"

class WithSimulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        try {
            synth = std::make_unique<virussim::VirusSimulator>();
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }

    std::unique_ptr<virussim::VirusSimulator> synth;
};

// Reports from the MIDI input thread, waited for on the test's thread.
class WaitingSink : public IMidiSink {
public:
    struct Parameter {
        int part, parameter, value;
        bool operator==(const Parameter& o) const { return part == o.part && parameter == o.parameter && value == o.value; }
    };

    void OnPatchReceived(int part, const VirusPatch& patch) override
    {
        std::lock_guard<std::mutex> guard(lock);
        patchParts.push_back(part);
        patches.push_back(patch);
        changed.notify_all();
    }
    void OnParameterChanged(int part, int parameter, int value) override
    {
        std::lock_guard<std::mutex> guard(lock);
        parameters.push_back({part, parameter, value});
        changed.notify_all();
    }

    bool WaitForPatches(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, timeout, [&] { return patches.size() >= count; });
    }
    bool WaitForParameters(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, timeout, [&] { return parameters.size() >= count; });
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> patchParts;
    std::vector<VirusPatch> patches;
    std::vector<Parameter> parameters;
};

// The index of `name` in a port object's list, or -1.
template <typename Port>
int FindPort(Port& port, const std::string& name)
{
    for (unsigned i = 0; i < port.GetPortCount(); ++i)
        if (port.GetPortName(i) == name)
            return static_cast<int>(i);
    return -1;
}

// A JACK client whose two MIDI ports are listed like any other but which never activates:
// the server refuses every connection to a port of an inactive client, so opening either
// port fails for real.
class UnresponsiveSynth {
public:
    UnresponsiveSynth()
    {
        const std::string name = "dead-synth-" + std::to_string(getpid());
        client = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        out = jack_port_register(client, "midi-out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        in = jack_port_register(client, "midi-in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    }
    ~UnresponsiveSynth()
    {
        if (client != nullptr)
            jack_client_close(client);
    }
    bool Ready() const { return out != nullptr && in != nullptr; }
    std::string OutputPortName() const { return jack_port_name(out); }
    std::string InputPortName() const { return jack_port_name(in); }

private:
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
};
