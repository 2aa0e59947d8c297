// TorvoGate: a note-on starts a tempo-relative rhythmic gate on both channels; each cycle
// lets its first half through and mutes its second; a note-off passes the audio again.
#pragma once

#include <cstdint>
#include <string>

#include "IPlugin.h"

// One channel's gate. Audio thread only.
struct GateChannel {
    void Reset();
    void Start(int64_t newPeriod, int64_t newStep);
    void Stop() { active = false; }
    void ProcessSample(const float* in, float* out)
    {
        if (!active) {
            *out = *in;
            return;
        }
        const int64_t b = phase;
        const int64_t half = period / 2;
        const int64_t ramp = 10 * step;
        if (b < half)
            *out = b < ramp ? static_cast<float>(*in * (double(b) / double(ramp))) : *in;
        else if (b < half + ramp)
            *out = static_cast<float>(*in * (double(b - half) / double(ramp)));
        else
            *out = 0.0f;
        phase += step;
        if (phase >= period)
            phase %= period;
    }

    // Phase units per cycle (x * 60 * sampleRate) and per sample (32 * tempo), so a cycle
    // lasts period / step samples with the fraction carried from cycle to cycle.
    int64_t period = 0;
    int64_t step = 1;
    // (samples since the start * step) mod period, advanced by step each sample: the same
    // values as the product, without the product outgrowing its type on a long gate.
    int64_t phase = 0;
    bool active = false;
};

class TorvoGateEffect : public HALCYR::IPlugin {
public:
    TorvoGateEffect();
    ~TorvoGateEffect() override = default;

    void SetSampleRate(float rate) override { sampleRate = rate; }
    void Process(float** inputs, float** outputs, int frames) override;
    void SetTempo(float bpm) override { tempo = bpm; }
    void NoteOn(int channel, int note, int velocity) override;
    void NoteOff(int channel, int note, int velocity) override;
    std::string GetName() override { return "TorvoGate"; }
    std::string GetVendor() override { return "Torvo"; }
    bool IsSynth() override { return false; }
    void GetUniqueId(char id[4]) override;

    GateChannel left;
    GateChannel right;
    float tempo = 145.0f;
    float sampleRate = 44100.0f;
};

HALCYR::IPlugin* CreateTorvoGate(HALCYR::IHost* host);
