/*
 * Sets the starting values and turns stage times into increments per sample: 0.01 s gives about
 * 0.00227, so a stage takes about 441 samples.
 */
#include "Envelope.h"

namespace {
// One sample of 44100 Hz, in seconds, as the float every increment is divided from.
constexpr float kSampleTime = 2.2675736545352265e-05f;
}  // namespace

Envelope::Envelope()
    : attackTime(0.01f),
      attackInc(kSampleTime / 0.01f),
      decayTime(0.01f),
      decayInc(kSampleTime / 0.01f),
      sustain(0.3f),
      releaseTime(0.1f),
      releaseInc(kSampleTime / 0.1f),
      value(0.0f),
      gate(false),
      stage(kIdle),
      pos(0.0f)
{
}

void Envelope::Trigger()
{
    // Process starts an attack only from idle with the gate set, so both are needed to restart a
    // sounding envelope.
    stage = kIdle;
    gate = true;
}

void Envelope::SetParameters(float attack, float decay, float sustainLevel, float release)
{
    if (attack != attackTime) {
        attackTime = attack;
        attackInc = kSampleTime / attack;
    }
    if (decay != decayTime) {
        decayTime = decay;
        decayInc = kSampleTime / decay;
    }
    sustain = sustainLevel;
    if (release != releaseTime) {
        releaseTime = release;
        releaseInc = kSampleTime / release;
    }
}
