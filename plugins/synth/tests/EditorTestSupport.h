// For the tests of the editor in this process: a SpindraPlugin and a host that write every
// parameter write and every automation report into one log, in the order they happen, and a
// fixture that makes the test thread JUCE's message thread.
#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <vector>

#include "GuiRuntime.h"
#include "IPlugin.h"
#include "KnobFilmstrip.h"
#include "KnobFrames.h"
#include "SpindraPlugin.h"

namespace editor_support {

struct Call {
    enum What { set, automate } what;
    int index;
    float value;
    bool operator==(const Call& o) const { return what == o.what && index == o.index && value == o.value; }
};

inline std::ostream& operator<<(std::ostream& out, const Call& c)
{
    return out << (c.what == Call::set ? "SetParameter(" : "Automate(") << c.index << ", " << c.value << ")";
}

class RecordingHost : public HALCYR::IHost {
public:
    explicit RecordingHost(std::vector<Call>& l) : log(l) {}
    int SendMidi(const char*, unsigned) override { return 0; }
    void Automate(int index, float value) override { log.push_back({Call::automate, index, value}); }

private:
    std::vector<Call>& log;
};

// SetParameter calls through the plug-in interface (the knobs' writes) go into the log;
// HostSets changes a value the way the host does, unlogged. GetParameter calls are counted.
class RecordingSpindra : public SpindraPlugin {
public:
    RecordingSpindra(HALCYR::IHost* host, std::vector<Call>& l) : SpindraPlugin(host), log(l) {}
    void SetParameter(int index, float value) override
    {
        log.push_back({Call::set, index, value});
        SpindraPlugin::SetParameter(index, value);
    }
    float GetParameter(int index) override
    {
        ++reads;
        return SpindraPlugin::GetParameter(index);
    }
    void HostSets(int index, float value) { SpindraPlugin::SetParameter(index, value); }
    int reads = 0;

private:
    std::vector<Call>& log;
};

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override { HALCYR::ConnectToXServer(); }

    // Runs JUCE's message loop (timers, repaints) until `condition` holds or `timeout` passed;
    // answers the condition's last value.
    static bool DispatchUntil(const std::function<bool()>& condition,
                              std::chrono::milliseconds timeout = std::chrono::milliseconds(3000))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        }
    }
    static void Dispatch(std::chrono::milliseconds duration)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(int(duration.count()));
    }

    // The frame that the knob whose top left corner is at (x, y) of `picture` shows; -1 for
    // none.
    int ShownFrame(const juce::Image& picture, int x, int y) const
    {
        return filmstrip.Match(
            [&](int px, int py) {
                const juce::Colour c = picture.getPixelAt(px, py);
                return knob_frames::Rgba{c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()};
            },
            x + 4, y + 5);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<Call> log;
    RecordingHost host{log};
    RecordingSpindra plugin{&host, log};
    const knob_frames::Filmstrip filmstrip =
        knob_frames::Filmstrip::FromMemory(knobFilmstrip, size_t(knobFilmstripSize));
};

}  // namespace editor_support
