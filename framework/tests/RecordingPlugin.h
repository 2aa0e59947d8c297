// A plug-in for framework tests: answers what the test configures and records every call
// the framework makes, in order, as readable lines ("Process 100", "NoteOn 0 60 100").
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "IPlugin.h"
#include "PluginWrapper.h"

namespace testing_support {

struct RecordingConfig {
    int numParameters = 0;
    bool hasEditor = false;
    bool isSynth = false;
    bool usesChunks = false;
    bool throwInConstructor = false;
    bool throwInCalls = false;  // Process, LoadState and the parameter operations throw
    int editorWidth = 430;
    int editorHeight = 590;
    std::string name = "Recorder";
    std::string vendor = "Torvo";
    std::vector<std::string> parameterNames;
    std::vector<std::string> parameterDisplays;
    std::vector<float> initialValues;
    std::vector<uint8_t> state;
    char uniqueId[4] = {'R', 'e', 'c', '1'};
    // Called on JUCE's message thread by CreateEditor; none: no editor component.
    std::function<juce::Component*()> makeEditor;
};

class RecordingPlugin : public HALCYR::IPlugin {
public:
    RecordingPlugin(HALCYR::IHost* host, const RecordingConfig& config);
    ~RecordingPlugin() override;

    void SetSampleRate(float rate) override;
    void Process(float** inputs, float** outputs, int frames) override;
    void SetTempo(float bpm) override;
    void NoteOn(int channel, int note, int velocity) override;
    void NoteOff(int channel, int note, int velocity) override;
    void PitchBend(int channel, float value) override;
    bool UsesChunks() override { return config.usesChunks; }
    std::vector<uint8_t> SaveState() override;
    void LoadState(const std::vector<uint8_t>& chunk) override;
    std::string GetName() override { return config.name; }
    std::string GetVendor() override { return config.vendor; }
    void GetEditorSize(int* width, int* height) override;
    juce::Component* CreateEditor() override;
    bool IsSynth() override { return config.isSynth; }
    bool HasEditor() override { return config.hasEditor; }
    void GetUniqueId(char id[4]) override;
    int GetNumParameters() override { return config.numParameters; }
    std::string GetParameterName(int index) override;
    float GetParameter(int index) override;
    std::string GetParameterDisplay(int index) override;
    void SetParameter(int index, float value) override;

    HALCYR::IHost* host;
    RecordingConfig config;
    std::vector<float> values;
    std::vector<std::string> calls;
    std::vector<float> pitchBends;
    std::vector<uint8_t> loadedState;
    // Set by tests that want to see the plug-in's end.
    std::function<void()> onDestroy;
};

// The factory the framework calls; it builds a RecordingPlugin from `nextConfig` and keeps
// the last one made in `lastPlugin` (owned by its wrapper).
extern RecordingConfig nextConfig;
extern RecordingPlugin* lastPlugin;
HALCYR::IPlugin* CreateRecordingPlugin(HALCYR::IHost* host);

// A host for the tests: records audioMaster calls and answers the time request with a
// settable tempo (none: the answer 0).
struct FakeHost {
    struct Call {
        int32_t opcode;
        int32_t index;
        intptr_t value;
        float opt;
        std::vector<VstMidiEvent> events;
    };
    bool answerTime = true;
    double tempo = 120.0;
    VstTimeInfo timeInfo{};
    std::vector<Call> calls;

    static FakeHost* current;
    static intptr_t VSTCALLBACK AudioMaster(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                            void* ptr, float opt);
    std::vector<Call> CallsOf(int32_t opcode) const;
};

// One instance of the recording plug-in, created through VSTPluginMain and closed at the
// end of the scope unless the test closed it.
class Instance {
public:
    explicit Instance(const RecordingConfig& config = {});
    ~Instance();
    AEffect* effect = nullptr;
    RecordingPlugin* plugin = nullptr;
    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    void Close();
};

}  // namespace testing_support
