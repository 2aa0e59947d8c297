/*
 * Hands the sample rate to all three waveforms, idle ones too, so that SetShape can switch by
 * moving one pointer.
 */
#include "Osc.h"

Osc::Osc() : current(&saw) {}

void Osc::SetSampleRate(float rate)
{
    pulse.SetSampleRate(rate);
    saw.SetSampleRate(rate);
    sine.SetSampleRate(rate);
}

void Osc::SetShape(int shape)
{
    switch (shape) {
    case kSine:
        current = &sine;
        break;
    case kPulse:
        current = &pulse;
        break;
    case kSaw:
        current = &saw;
        break;
    default:
        break;
    }
}
