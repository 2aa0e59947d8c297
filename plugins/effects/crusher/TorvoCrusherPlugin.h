// TorvoCrusher: both inputs summed, sample-and-hold, quantiser, power curve, clip, and two
// four-pole low-pass cascades; the mono result goes to both outputs.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "IPlugin.h"

struct CrusherParameter {
    int32_t id;
    const char* name;
    float min;
    float max;
    std::string (*formatter)(float value);
};

std::string FormatCrusherValue(float v);
std::string FormatClipDb(float v);

constexpr int kCrusherParameterCount = 5;
extern const CrusherParameter crusherParameters[kCrusherParameterCount];

class TorvoCrusherPlugin : public HALCYR::IPlugin {
public:
    TorvoCrusherPlugin();
    ~TorvoCrusherPlugin() override = default;

    void SetSampleRate(float rate) override;
    void Process(float** inputs, float** outputs, int frames) override;
    void SetTempo(float) override {}
    void NoteOn(int, int, int) override {}
    void NoteOff(int, int, int) override {}
    std::string GetName() override { return "TorvoCrusher"; }
    std::string GetVendor() override { return "Torvo"; }
    void GetEditorSize(int* width, int* height) override { *width = 0; *height = 0; }
    juce::Component* CreateEditor() override { return nullptr; }
    bool IsSynth() override { return false; }
    bool HasEditor() override { return false; }
    void GetUniqueId(char id[4]) override;
    int GetNumParameters() override { return kCrusherParameterCount; }
    std::string GetParameterName(int index) override;
    float GetParameter(int index) override;
    std::string GetParameterDisplay(int index) override;
    void SetParameter(int index, float value) override;

    // Read-only views for tests of the coefficient rules.
    int32_t HoldLength() const { return holdLength; }
    float ClipLevel() const { return clipLevel; }

private:
    void UpdateCoefficients();

    // The host's thread (SetParameter, also for each value of a state load) writes a value,
    // then raises needsUpdate; the audio thread takes the flag down before it reads the
    // values, so a change made meanwhile raises it again for the next block. Each value is
    // one atomic float: a block sees the old or the new value of each, never a torn one.
    std::atomic<float> values[kCrusherParameterCount] = {1.0f, 1.0f, 0.5f, 0.9f, 0.58f};
    float sampleRate = 44100.0f;
    const std::atomic<float>* valuePtrs[kCrusherParameterCount];
    std::atomic<bool> needsUpdate{true};
    float gain = 0.0f;
    float pole = 0.0f;
    float expNeg = 1.0f;
    float expPos = 1.0f;
    float quantGain = 0.0f;
    float quantScale = 0.0f;
    float clipLevel = 1.0f;
    int32_t holdCounter = 0;
    int32_t holdLength = 1;
    float state[9] = {};  // a1..a4, the held value h, b1..b4
};

HALCYR::IPlugin* CreateTorvoCrusher(HALCYR::IHost* host);
