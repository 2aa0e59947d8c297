#include "TorvoTriggerEffect.h"

#include <algorithm>
#include <cmath>

#include "NoteDivision.h"

namespace {
const bool registered = HALCYR::RegisterPluginFactory(&CreateTorvoTrigger);
}

HALCYR::IPlugin* CreateTorvoTrigger(HALCYR::IHost*) { return new TorvoTriggerEffect(); }

void RepeatBuffer::Reset()
{
    active = false;
    writePos = 0;
    std::fill(std::begin(samples), std::end(samples), 0.0f);
}

void RepeatBuffer::Trigger(int newLength)
{
    length = std::min(newLength, maxLength);
    active = true;
    writePos = 0;
    readPos = 0;
}

TorvoTriggerEffect::TorvoTriggerEffect()
{
    left.Reset();
    right.Reset();
}

void TorvoTriggerEffect::GetUniqueId(char id[4])
{
    id[0] = 0x40;
    id[1] = 0x2D;
    id[2] = 0x46;
    id[3] = 0x24;
}

int32_t TorvoTriggerEffect::SliceLength(int note) const
{
    const double x = ThirtySecondsForNote(note);
    double span = x * ((1.875 / double(tempo)) * double(sampleRate));
    // A tempo or sample rate of 0 or below from a host gives no usable span (infinite, NaN
    // or negative). The length bounds the buffer index and divides the read position, so it
    // stays within 2..163840: an infinite span is the longest slice, anything not a
    // non-negative number the shortest, as for a note at or below 36.
    if (!(span >= 0.0))
        span = 0.0;
    span = std::min(span, double(RepeatBuffer::maxLength));
    return std::min(static_cast<int32_t>(std::trunc(span)) + 2, RepeatBuffer::maxLength);
}

void TorvoTriggerEffect::NoteOn(int, int note, int)
{
    const int32_t length = SliceLength(note);
    left.Trigger(length);
    right.Trigger(length);
}

void TorvoTriggerEffect::NoteOff(int, int, int)
{
    left.Stop();
    right.Stop();
}

void TorvoTriggerEffect::Process(float** inputs, float** outputs, int frames)
{
    for (int i = 0; i < frames; ++i) {
        left.ProcessSample(&inputs[0][i], &outputs[0][i]);
        right.ProcessSample(&inputs[1][i], &outputs[1][i]);
    }
}
