#include "TorvoGateEffect.h"

#include <cmath>

#include "NoteDivision.h"

namespace {
const bool registered = HALCYR::RegisterPluginFactory(&CreateTorvoGate);

// A cycle needs a period and a step of at least one phase unit, both representable as the
// 32-bit integers they are defined as.
bool IsUsableCount(double v) { return v >= 1.0 && v <= 2147483647.0; }
}  // namespace

HALCYR::IPlugin* CreateTorvoGate(HALCYR::IHost*) { return new TorvoGateEffect(); }

void GateChannel::Reset()
{
    period = 0;
    step = 1;
    phase = 0;
    active = false;
}

void GateChannel::Start(int64_t newPeriod, int64_t newStep)
{
    period = newPeriod;
    step = newStep;
    phase = 0;
    active = true;
}

TorvoGateEffect::TorvoGateEffect()
{
    left.Reset();
    right.Reset();
}

void TorvoGateEffect::GetUniqueId(char id[4])
{
    id[0] = 0x40;
    id[1] = 0x62;
    id[2] = 0x38;
    id[3] = 0x5E;
}

void TorvoGateEffect::NoteOn(int, int note, int)
{
    const double x = ThirtySecondsForNote(note);
    const double period = std::trunc(x * (60.0 * double(sampleRate)));
    const double step = std::trunc(32.0 * double(tempo));
    // A note at or below 36 has a cycle of length 0, and a tempo or sample rate of 0 or
    // below none at all: such a note ends any running gate and the audio passes unchanged,
    // as after a note-off, so no remainder by 0 is ever taken.
    if (!IsUsableCount(period) || !IsUsableCount(step)) {
        left.Stop();
        right.Stop();
        return;
    }
    left.Start(static_cast<int64_t>(period), static_cast<int64_t>(step));
    right.Start(static_cast<int64_t>(period), static_cast<int64_t>(step));
}

void TorvoGateEffect::NoteOff(int, int, int)
{
    left.Stop();
    right.Stop();
}

void TorvoGateEffect::Process(float** inputs, float** outputs, int frames)
{
    for (int i = 0; i < frames; ++i) {
        left.ProcessSample(&inputs[0][i], &outputs[0][i]);
        right.ProcessSample(&inputs[1][i], &outputs[1][i]);
    }
}
