/*
 * Plays one note, keeping its pitch as the natural logarithm of the frequency so that glide, bend,
 * LFO and envelopes add up in semitones. NoteOn starts the envelopes, UpdateModulation sets the
 * oscillator frequencies at control rate, and Render runs envelopes, filters and amplitude for
 * each sample. NoteOff only begins the release; the voice falls idle in UpdateModulation.
 */
#include "Voice.h"

#include <cmath>

namespace {
constexpr double kLn2Over12 = 0.057762265046662105;
constexpr double k12OverLn2 = 17.31234049066756;
}  // namespace

Voice::Voice()
{
    for (Lowpass& f : filter) {
        f.Init();
        f.SetParams(50.0f, 0.0f);
    }
}

void Voice::SetSampleRate(float rate)
{
    osc[0].SetSampleRate(rate);
    osc[1].SetSampleRate(rate);
}

void Voice::NoteOn(float frequency, int glideStart)
{
    const float newLog = std::log(frequency);
    // The old pitch must be read before logFrequency is replaced. From a settled 440 Hz to 880 Hz
    // the glide is (ln 440 - ln 880) * 17.31 = -12, so the pitch starts an octave below the new
    // note.
    if (active)
        glide = static_cast<float>(((logFrequency + glide * kLn2Over12) - newLog) * k12OverLn2);
    else
        glide = float(glideStart);
    logFrequency = newLog;
    for (Osc& o : osc) {
        o.SetFrequency(frequency);
        o.ResetPhase();
    }
    env[0].Trigger();
    env[1].Trigger();
    active = true;
}

void Voice::NoteOff()
{
    env[0].Release();
    env[1].Release();
}

void Voice::SetEnvelope(int i, float attack, float decay, float sustain, float release)
{
    env[i].SetParameters(attack, decay, sustain, release);
}

void Voice::SetFilter(int i, float cutoffUnits, float resonanceUnits)
{
    cutoff[i] = cutoffUnits;
    resonance[i] = resonanceUnits;
}

void Voice::SetPitchBend(float value)
{
    if (value >= 0.95f)
        pitchBend = 1.0f;
    else if (value <= -0.95f)
        pitchBend = -1.0f;
    else
        pitchBend = value;
}

void Voice::UpdateModulation(float lfoPitch)
{
    if (!active)
        return;
    if (env[0].IsFinished() && env[1].IsFinished()) {
        active = false;
        return;
    }
    const float e0 = env[0].GetValue();
    const float e1 = env[1].GetValue();
    for (int k = 0; k < 2; ++k) {
        float semitones = oscPitch[k] + glide;
        semitones = semitones + 2.0f * pitchBend;
        semitones = semitones + lfoPitch;
        semitones = semitones + e0 * envToPitch[0];
        semitones = semitones + e1 * envToPitch[1];
        // Sent at every update, which also brings a newly chosen waveform to pitch, since Osc
        // passes the frequency only to the one playing.
        osc[k].SetFrequency(static_cast<float>(std::exp(logFrequency + semitones * kLn2Over12)));
    }
    // Decays after use, so the first update applies the whole glide; a rate of 0.002 keeps about
    // 99.8 % of it per update.
    glide = glide * std::exp(-portamentoRate);
}

void Voice::Render(float* out, int count)
{
    if (!active)
        return;
    // Maps -1..1 to 0..1: -1 passes only filter 0, and 0 mixes both equally.
    const float balance = (1.0f + filterBalance) * 0.5f;
    for (int i = 0; i < count; ++i) {
        const float e0 = env[0].Process();
        const float e1 = env[1].Process();
        const float filterMod = e0 * envToFilter[0] + e1 * envToFilter[1];
        filter[0].SetParams(filterMod + cutoff[0], resonance[0]);
        filter[1].SetParams(filterMod + cutoff[1], resonance[1]);
        const float s0 = osc[0].Process(0.0f);
        const float s1 = osc[1].Process(0.0f);
        const float mix = s0 * oscVolume[0] + s1 * oscVolume[1];
        const float y0 = filter[0].Process(mix);
        const float y1 = filter[1].Process(mix);
        const float amplitude = e0 * envToVolume[0] + e1 * envToVolume[1];
        out[i] += (y0 + (y1 - y0) * balance) * amplitude;
    }
}
