// TorvoSpindra: a 16-voice subtractive synthesizer. Notes take the lowest idle voice (none
// is stolen) or, in mono mode, voice 0; parameters reach the voices, the LFO and the delay
// on a fixed grid of 32 rendered samples; the voice sum passes a feedback delay, the master
// volume and an arctangent soft clipper and goes to both outputs.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "Delay.h"
#include "IPlugin.h"
#include "Lfo.h"
#include "SpindraParameters.h"
#include "Voice.h"

class SpindraPlugin : public HALCYR::IPlugin {
public:
    static constexpr int kVoiceCount = 16;
    static constexpr int kControlCell = 32;

    explicit SpindraPlugin(HALCYR::IHost* host);
    ~SpindraPlugin() override = default;
    SpindraPlugin(const SpindraPlugin&) = delete;
    SpindraPlugin& operator=(const SpindraPlugin&) = delete;

    // Host UI thread (the dispatcher). A rate that is not a positive number is ignored.
    void SetSampleRate(float rate) override;
    // Audio thread; replaces both outputs, never reads the inputs. Allocates nothing.
    void Process(float** inputs, float** outputs, int frames) override;
    // Audio thread (or the private tempo opcode); used from the next control update on.
    void SetTempo(float bpm) override { tempo = bpm; }
    // Audio thread, between two stretches of a block. None of them allocates while fewer
    // than 512 presses are held at once (the room heldNotes reserves).
    void NoteOn(int channel, int note, int velocity) override;
    void NoteOff(int channel, int note, int velocity) override;
    void PitchBend(int channel, float value) override;

    std::string GetName() override { return "TorvoSpindra"; }
    std::string GetVendor() override { return "Torvo"; }
    void GetEditorSize(int* width, int* height) override;
    // JUCE's message thread: a new EditorWindow on this plug-in and its host; the caller
    // owns it.
    juce::Component* CreateEditor() override;
    bool IsSynth() override { return true; }
    bool HasEditor() override { return true; }
    void GetUniqueId(char id[4]) override;
    int GetNumParameters() override { return parameterCount; }
    std::string GetParameterName(int index) override;
    // Any thread. Only stores or converts one float: the audio thread picks a stored value
    // up at its next control update.
    float GetParameter(int index) override;
    std::string GetParameterDisplay(int index) override;
    void SetParameter(int index, float value) override;

    HALCYR::IHost* Host() const { return host; }

    // Read-only views for the tests of the engine.
    const Voice& GetVoice(int i) const { return voices[i]; }
    const Lfo& GetLfo() const { return lfo; }
    const Delay& GetDelay() const { return delay; }
    const std::vector<int>& HeldNotes() const { return heldNotes; }
    float NoteFrequency(int note) const { return noteFrequencies[note]; }
    float Raw(int index) const;

private:
    void RenderBlock(float* left, float* right, int count, bool update);
    void UpdateParameters();
    // The value a row holds, limited to the range that host values 0..1 give it.
    float EngineValue(const ParamInfo& row) const;
    bool IsMono() const;
    bool TempoIsUsable() const;

    // Written by SetParameter from any thread, read by the audio thread: one float each,
    // no ordering between them needed, hence relaxed atomics.
    std::atomic<float> rawValues[kSlotCount];

    HALCYR::IHost* host;
    std::vector<int> heldNotes;
    // Key -> the voice its latest sounding press started, kNoVoice for none. A fixed table:
    // a note-on must not allocate on the audio thread.
    static constexpr int kNoVoice = -1;
    int noteToVoice[128];
    Voice voices[kVoiceCount];
    float sampleRate = 44100.0f;
    float tempo = 145.0f;
    int controlCountdown = 0;
    float noteFrequencies[128];
    Delay delay;
    Lfo lfo;
};

HALCYR::IPlugin* CreateSpindraPlugin(HALCYR::IHost* host);
