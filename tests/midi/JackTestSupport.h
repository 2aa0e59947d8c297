// What the MIDI tests share: the simulated synthesizer as a fixture that fails the test at
// once, with the reason, when no JACK server is there (run the tests through scripts/test.sh),
// and a sink that records what a link decodes, safe to read while MIDI input arrives.
#pragma once

#include <gtest/gtest.h>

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
