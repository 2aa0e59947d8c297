// TorvoTrigger: a note-on records a tempo-relative slice of the input on both channels,
// which plays live while recording and then repeats until a note-off.
#pragma once

#include <cstdint>
#include <string>

#include "IPlugin.h"

// One channel's slice recorder and player. Audio thread only.
struct RepeatBuffer {
    static constexpr int32_t maxLength = 163840;  // 3.7 s at 44100 Hz

    void Reset();
    void Trigger(int newLength);
    void Stop() { active = false; }
    void ProcessSample(const float* in, float* out)
    {
        if (!active) {
            *out = *in;
            return;
        }
        if (writePos < length)
            samples[writePos++] = *in;
        *out = samples[readPos];
        readPos = (readPos + 1) % length;
    }

    int32_t length = 1;
    float samples[maxLength];
    int32_t writePos = 0;
    int32_t readPos = 0;
    bool active = false;
};

class TorvoTriggerEffect : public HALCYR::IPlugin {
public:
    TorvoTriggerEffect();
    ~TorvoTriggerEffect() override = default;

    void SetSampleRate(float rate) override { sampleRate = rate; }
    void Process(float** inputs, float** outputs, int frames) override;
    void SetTempo(float bpm) override { tempo = bpm; }
    void NoteOn(int channel, int note, int velocity) override;
    void NoteOff(int channel, int note, int velocity) override;
    std::string GetName() override { return "TorvoTrigger"; }
    std::string GetVendor() override { return "Torvo"; }
    bool IsSynth() override { return false; }
    void GetUniqueId(char id[4]) override;

    // The slice length a note-on would choose now, in samples (1..163840).
    int32_t SliceLength(int note) const;

    RepeatBuffer left;
    RepeatBuffer right;
    float tempo = 120.0f;
    float sampleRate = 44100.0f;
};

HALCYR::IPlugin* CreateTorvoTrigger(HALCYR::IHost* host);
