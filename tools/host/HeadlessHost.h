// A small VST 2.x host without a window system: loads a deliverable through VSTPluginMain,
// answers the plug-in's audioMaster requests (a settable tempo, or none), records what the
// plug-in reports back, and runs blocks of any size with MIDI events at given offsets.
// Used by the end-to-end tests, the benchmarks, the demo and the torvo-host command.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VstAbi.h"

namespace torvohost {

struct AutomateCall {
    int index;
    float value;
};

// One VstMidiEvent the plug-in sent with audioMasterProcessEvents.
struct SentMidi {
    int32_t deltaFrames;
    uint8_t bytes[4];
};

// A MIDI event for the next block: up to 4 bytes at a frame offset inside the block.
struct MidiEvent {
    int32_t offset;
    uint8_t bytes[4];
};

MidiEvent NoteOn(int32_t offset, int channel, int note, int velocity);
MidiEvent NoteOff(int32_t offset, int channel, int note, int velocity = 0);
MidiEvent PitchBend(int32_t offset, int channel, int value14);

class LoadedPlugin {
public:
    // Opens the library, calls VSTPluginMain and effOpen. Returns null with `error` set when
    // the library, its entry point or its effect record is missing.
    static std::unique_ptr<LoadedPlugin> Load(const std::string& path, std::string* error = nullptr);
    // The same for a plug-in linked into this process (tests that reach inside it): its
    // VSTPluginMain, then effOpen; nothing is loaded or unloaded.
    using EntryPoint = AEffect*(VSTCALLBACK*)(audioMasterCallback);
    static std::unique_ptr<LoadedPlugin> FromEntryPoint(EntryPoint entry, std::string* error = nullptr);

    // effClose (if still open), then the library is unloaded.
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    AEffect* Effect() const { return effect; }
    void* LibraryHandle() const { return library; }
    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    void Close();  // effClose; the library stays loaded until destruction

    // What the host answers to audioMasterGetTime: a record with this tempo, or 0 (nullopt).
    void SetHostTempo(std::optional<double> bpm) { hostTempo = bpm; }
    // What the host answers to audioMasterVersion (hosts answer 2, 2300 or 2400).
    void SetHostVersion(intptr_t version) { hostVersion = version; }
    void SetSampleRate(float rate);
    float SampleRate() const { return sampleRate; }

    // Hands the events to effProcessEvents, then runs processReplacing on the buffers.
    void ProcessBlock(float** inputs, float** outputs, int frames, const std::vector<MidiEvent>& events = {});

    // Runs `input` (two channels of equal length) through the plug-in in blocks of
    // `blockSize`; events carry absolute frame positions and go into the block they fall in.
    std::vector<std::vector<float>> Render(const std::vector<std::vector<float>>& input, int blockSize,
                                           const std::vector<MidiEvent>& events = {});

    std::string EffectName();
    std::string VendorString();
    std::string ProductString();
    std::string ParameterName(int index);
    std::string ParameterDisplay(int index);
    std::string ParameterLabel(int index);
    float GetParameter(int index);
    void SetParameter(int index, float value);
    std::vector<uint8_t> GetChunk();
    intptr_t SetChunk(const std::vector<uint8_t>& bytes);

    // A readable description of everything a host learns about the plug-in.
    std::string Identity();

    // What the plug-in asked of the host (thread-safe: Virus plug-ins report from their MIDI
    // input thread).
    std::vector<AutomateCall> AutomateCalls() const;
    std::vector<SentMidi> SentMidiEvents() const;
    void ClearRecords();
    int TimeRequests() const;
    bool WantsMidi() const;

private:
    LoadedPlugin() = default;
    // VSTPluginMain, then the host's opening requests; false without an effect record.
    bool Start(EntryPoint entry);
    static intptr_t VSTCALLBACK AudioMaster(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                            void* ptr, float opt);
    intptr_t HandleAudioMaster(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    std::string TextRequest(int32_t opcode, int32_t index);

    void* library = nullptr;
    AEffect* effect = nullptr;
    std::optional<double> hostTempo = 120.0;
    intptr_t hostVersion = 2400;
    float sampleRate = 44100.0f;
    VstTimeInfo timeInfo{};
    double samplePosition = 0.0;
    std::vector<VstMidiEvent> eventStore;
    std::vector<char> eventListStore;

    mutable std::mutex recordLock;
    std::vector<AutomateCall> automateCalls;
    std::vector<SentMidi> sentMidi;
    int timeRequests = 0;
    bool wantsMidi = false;
};

// Two channels of audio read from or written to a WAV file (libsndfile). Mono files are
// read into both channels.
bool ReadWav(const std::string& path, std::vector<std::vector<float>>& channels, float& sampleRate, std::string* error);
bool WriteWav(const std::string& path, const std::vector<std::vector<float>>& channels, float sampleRate,
              std::string* error);

}  // namespace torvohost
