// One note: two oscillators into two crossfaded low-pass filters, two envelopes on pitch,
// cutoff and amplitude, a decaying pitch glide and the pitch bend. The engine stores its
// settings each control cell, calls UpdateModulation at each control update and Render for
// every stretch of audio. Audio thread.
#pragma once

#include "Envelope.h"
#include "Lowpass.h"
#include "Osc.h"

class Voice {
public:
    Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    void SetSampleRate(float rate);
    bool IsActive() const { return active; }

    // Starts a note. An idle voice starts glideStart semitones away from the note; a voice
    // still sounding glides from where its pitch stands.
    void NoteOn(float frequency, int glideStart);
    // Releases both envelopes; the voice stays active until both have finished.
    void NoteOff();

    void SetEnvelope(int i, float attack, float decay, float sustain, float release);
    void SetOscShape(int i, int shape) { osc[i].SetShape(shape); }
    void SetPulseWidth(int i, float width) { osc[i].SetPulseWidth(width); }
    void SetEnvToPitch(int i, float amount) { envToPitch[i] = amount; }
    void SetEnvToFilter(int i, float amount) { envToFilter[i] = amount; }
    void SetEnvToVolume(int i, float amount) { envToVolume[i] = amount; }
    void SetOscVolume(int i, float volume) { oscVolume[i] = volume; }
    void SetOscPitch(int i, float semitones) { oscPitch[i] = semitones; }
    void SetFilter(int i, float cutoffUnits, float resonanceUnits);
    void SetFilterBalance(float balance) { filterBalance = balance; }
    void SetPortamentoRate(float rate) { portamentoRate = rate; }
    // -1..+1, worth two semitones; values within 0.05 of either end snap to it.
    void SetPitchBend(float value);

    // Once per control update: ends a finished note, applies pitch, decays the glide.
    void UpdateModulation(float lfoPitch);
    // Adds count samples into out; an idle voice adds nothing.
    void Render(float* out, int count);

    const Envelope& Env(int i) const { return env[i]; }
    const Osc& GetOsc(int i) const { return osc[i]; }
    float LogFrequency() const { return logFrequency; }
    float Glide() const { return glide; }
    float PitchBendValue() const { return pitchBend; }

private:
    bool active = false;
    Envelope env[2];
    Osc osc[2];
    float oscPitch[2] = {0.0f, 0.0f};
    float oscVolume[2] = {0.0f, 0.0f};
    Lowpass filter[2];
    float envToFilter[2] = {0.0f, 0.0f};
    float envToPitch[2] = {0.0f, 0.0f};
    float envToVolume[2] = {0.0f, 0.0f};
    float filterBalance = 0.0f;
    float cutoff[2] = {0.0f, 0.0f};
    float resonance[2] = {0.0f, 0.0f};
    float logFrequency = 0.0f;
    float pitchBend = 0.0f;
    float portamentoRate = 0.0f;
    float glide = 0.0f;
};
