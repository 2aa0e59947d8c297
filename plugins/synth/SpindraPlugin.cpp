#include "SpindraPlugin.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "EditorWindow.h"

namespace {

const bool registered = HALCYR::RegisterPluginFactory(&CreateSpindraPlugin);

static_assert(sizeof(std::atomic<float>) == sizeof(float), "raw values are plain 4-byte floats");

// The LFO's time base steps 2 pi / 44100 per hertz and sample; above one cycle per sample
// its wrap would have to run more than once per sample, and a tempo near infinity would
// keep it running for ever.
constexpr float kHighestLfoFrequency = 44100.0f;

int SlotOf(const ParamInfo& row) { return row.offset / int(sizeof(float)); }

bool IsRow(int index) { return index >= 0 && index < parameterCount && parameterTable[index] != nullptr; }

}  // namespace

HALCYR::IPlugin* CreateSpindraPlugin(HALCYR::IHost* host) { return new SpindraPlugin(host); }

SpindraPlugin::SpindraPlugin(HALCYR::IHost* hostServices) : host(hostServices)
{
    for (int i = 0; i < parameterCount; ++i) {
        const ParamInfo& row = *parameterTable[i];
        const double raw = double(row.minValue) + (double(row.maxValue) - double(row.minValue)) * parameterDefaults[i];
        rawValues[SlotOf(row)].store(static_cast<float>(raw), std::memory_order_relaxed);
    }
    for (int n = 0; n < 128; ++n)
        noteFrequencies[n] = static_cast<float>(440.0 * std::pow(2.0, (n - 69) / 12.0));
    std::fill(std::begin(noteToVoice), std::end(noteToVoice), kNoVoice);
    // A key pressed twice is held twice; room for every key a few times over keeps the
    // list from growing on the audio thread in any ordinary playing.
    heldNotes.reserve(512);
}

void SpindraPlugin::GetEditorSize(int* width, int* height)
{
    *width = 515;
    *height = 480;
}

juce::Component* SpindraPlugin::CreateEditor() { return new EditorWindow(this, host); }

void SpindraPlugin::GetUniqueId(char id[4])
{
    id[0] = 0x40;
    id[1] = 0x23;
    id[2] = 0x72;
    id[3] = 0x21;
}

std::string SpindraPlugin::GetParameterName(int index) { return IsRow(index) ? parameterTable[index]->name : ""; }

std::string SpindraPlugin::GetParameterDisplay(int index)
{
    if (!IsRow(index))
        return "";
    const ParamInfo& row = *parameterTable[index];
    return row.formatter(rawValues[SlotOf(row)].load(std::memory_order_relaxed));
}

// The framework bounds every host index and the editor's knobs use fixed ones; the check
// keeps any other caller inside the table.
float SpindraPlugin::GetParameter(int index)
{
    if (!IsRow(index))
        return 0.0f;
    const ParamInfo& row = *parameterTable[index];
    const float raw = rawValues[SlotOf(row)].load(std::memory_order_relaxed);
    return (raw - row.minValue) / (row.maxValue - row.minValue);
}

void SpindraPlugin::SetParameter(int index, float value)
{
    if (!IsRow(index))
        return;
    const ParamInfo& row = *parameterTable[index];
    rawValues[SlotOf(row)].store(row.minValue + (row.maxValue - row.minValue) * value, std::memory_order_relaxed);
}

float SpindraPlugin::Raw(int index) const
{
    return IsRow(index) ? rawValues[SlotOf(*parameterTable[index])].load(std::memory_order_relaxed) : 0.0f;
}

float SpindraPlugin::EngineValue(const ParamInfo& row) const
{
    // Hosts may send values outside 0..1, which are stored as they are. The signal path
    // uses the nearest value inside the range that host values 0..1 give (computed as
    // SetParameter computes them, so such values pass unchanged): beyond it times turn
    // negative, frequencies overflow and levels become infinite. Not a number counts as
    // the bottom of the range.
    const float v = rawValues[SlotOf(row)].load(std::memory_order_relaxed);
    const float lo = row.minValue + (row.maxValue - row.minValue) * 0.0f;
    const float hi = row.minValue + (row.maxValue - row.minValue) * 1.0f;
    if (!(v > lo))
        return lo;
    return v > hi ? hi : v;
}

bool SpindraPlugin::IsMono() const { return rawValues[kSlotMono].load(std::memory_order_relaxed) >= 0.5f; }

bool SpindraPlugin::TempoIsUsable() const { return std::isfinite(tempo) && tempo > 0.0f; }

void SpindraPlugin::SetSampleRate(float rate)
{
    // Some hosts send 0 before they know their rate; periods and the delay's clock would
    // divide by it. The last usable rate stays.
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    sampleRate = rate;
    for (Voice& v : voices)
        v.SetSampleRate(rate);
    delay.Clear();
}

void SpindraPlugin::Process(float**, float** outputs, int frames)
{
    float* left = outputs[0];
    float* right = outputs[1];
    int done = 0;
    while (done < frames) {
        const int rest = frames - done;
        bool update = false;
        if (controlCountdown == 0) {
            controlCountdown = kControlCell;
            update = true;
        } else {
            update = controlCountdown == kControlCell;
        }
        const int m = std::min(controlCountdown, rest);
        RenderBlock(left + done, right + done, m, update);
        controlCountdown -= m;
        done += m;
    }
}

void SpindraPlugin::RenderBlock(float* left, float* right, int count, bool update)
{
    if (update)
        UpdateParameters();
    std::fill(left, left + count, 0.0f);
    std::fill(right, right + count, 0.0f);
    for (int i = 0; i < count; ++i)
        lfo.Process(0.0f);
    for (Voice& v : voices)
        v.Render(left, count);
    // Send and volume are read at every stretch, not only at the control update: a change
    // from the host takes effect at the start of the next block.
    const float send = EngineValue(*parameterTable[kParamDelaySend]);
    const float volume = EngineValue(*parameterTable[kParamVolume]);
    for (int i = 0; i < count; ++i)
        left[i] = delay.Process(left[i] * send) + left[i];
    for (int i = 0; i < count; ++i)
        left[i] = left[i] * volume;
    for (int i = 0; i < count; ++i)
        left[i] = static_cast<float>(std::atan(left[i]) * 0.6366197723675814);
    std::copy(left, left + count, right);
}

void SpindraPlugin::UpdateParameters()
{
    float p[kSlotCount];
    for (int i = 0; i < parameterCount; ++i)
        p[SlotOf(*parameterTable[i])] = EngineValue(*parameterTable[i]);
    const float lfoValue = lfo.GetValue();

    const float pitch1 = std::floor(p[kSlotOsc1Pitch]);
    const float pitch2 = std::floor(p[kSlotOsc2Pitch]);
    // Shape and clock selections come from the stored values, as their display texts do:
    // a selection outside the lists keeps the shape or turns the clock off.
    const int shape1 = OscShapeIndex(rawValues[kSlotOsc1Shape].load(std::memory_order_relaxed));
    const int shape2 = OscShapeIndex(rawValues[kSlotOsc2Shape].load(std::memory_order_relaxed));
    const float portamentoRate = std::exp(p[kSlotPorta]) * 32.0f / sampleRate;
    for (Voice& v : voices) {
        v.SetEnvelope(0, p[kSlotEg1Attack], p[kSlotEg1Decay], p[kSlotEg1Sustain], p[kSlotEg1Release]);
        v.SetEnvelope(1, p[kSlotEg2Attack], p[kSlotEg2Decay], p[kSlotEg2Sustain], p[kSlotEg2Release]);
        v.SetFilterBalance(p[kSlotFltBalance]);
        v.SetFilter(0, lfoValue * p[kSlotLfo1ToFilter] + p[kSlotFlt1Cut] * 100.0f, p[kSlotFlt1Res] * 100.0f);
        v.SetFilter(1, lfoValue * p[kSlotLfo1ToFilter] + p[kSlotFlt2Cut] * 100.0f, p[kSlotFlt2Res] * 100.0f);
        v.SetEnvToFilter(0, p[kSlotEg1ToFlt]);
        v.SetEnvToFilter(1, p[kSlotEg2ToFlt]);
        v.SetOscVolume(0, p[kSlotOsc1Vol]);
        v.SetOscVolume(1, p[kSlotOsc2Vol]);
        v.SetEnvToVolume(0, p[kSlotEg1ToVol]);
        v.SetEnvToVolume(1, p[kSlotEg2ToVol]);
        v.SetEnvToPitch(0, p[kSlotEg1ToPitch]);
        v.SetEnvToPitch(1, p[kSlotEg2ToPitch]);
        v.SetOscShape(0, shape1);
        v.SetOscShape(1, shape2);
        v.SetOscPitch(0, pitch1 + p[kSlotOsc1Detune]);
        v.SetOscPitch(1, pitch2 + p[kSlotOsc2Detune]);
        v.SetPulseWidth(0, p[kSlotOsc1PWidth]);
        v.SetPulseWidth(1, p[kSlotOsc2PWidth]);
        v.SetPortamentoRate(portamentoRate);
    }

    lfo.shape = LfoShapeIndex(rawValues[kSlotLfo1Shape].load(std::memory_order_relaxed));

    // A clock index outside the table (a host value outside 0..1) means "off". Without a
    // usable tempo (0, negative or infinite) the synced LFO stands still and the synced
    // delay takes the whole line: the limits of an ever slower tempo.
    const int lfoClock = std::max(ClockIndex(rawValues[kSlotLfo1Clock].load(std::memory_order_relaxed)), 0);
    const ClockDivision& lfoDivision = clockDivisions[lfoClock];
    float f = p[kSlotLfo1Rate];
    if (lfoDivision.numerator > 0)
        f = TempoIsUsable() ? 1.0f / ((60.0f / tempo) * 4.0f * float(lfoDivision.numerator) /
                                      float(lfoDivision.denominator))
                            : 0.0f;
    lfo.frequency = !(f > 0.0f) ? 0.0f : std::min(f, kHighestLfoFrequency);

    const int delayClock = std::max(ClockIndex(rawValues[kSlotDelayClock].load(std::memory_order_relaxed)), 0);
    const ClockDivision& delayDivision = clockDivisions[delayClock];
    if (delayDivision.numerator > 0) {
        int length = Delay::kLineLength;
        if (TempoIsUsable()) {
            const float samples = 4.0f * sampleRate * (60.0f / tempo) * float(delayDivision.numerator) /
                                  float(delayDivision.denominator);
            // Beyond the line (very slow tempos, high rates) the delay is as long as the line.
            if (samples < float(Delay::kLineLength))
                length = static_cast<int>(std::trunc(samples));
        }
        delay.SetLengthSamples(length);
        delay.SetFeedback(p[kSlotDelayFeedback]);
    } else {
        delay.SetTimeAndFeedback(p[kSlotDelayTime], p[kSlotDelayFeedback]);
    }

    const float lfoPitch = lfoValue * p[kSlotLfo1ToPitch];
    for (Voice& v : voices)
        v.UpdateModulation(lfoPitch);
}

void SpindraPlugin::NoteOn(int, int note, int)
{
    if (note < 0 || note > 127)
        return;
    const int last = heldNotes.empty() ? note : heldNotes.back();
    heldNotes.push_back(note);
    int chosen = 0;
    if (!IsMono()) {
        chosen = -1;
        for (int i = 0; i < kVoiceCount; ++i) {
            if (!voices[i].IsActive()) {
                chosen = i;
                break;
            }
        }
        if (chosen < 0)
            return;  // all 16 sound: the note is held but plays nowhere
    }
    // The key still holds a voice from an earlier press: that voice is released now, as
    // the table can only remember the new one and the key's note-off would miss the old.
    const int earlier = noteToVoice[note];
    if (earlier != kNoVoice && earlier != chosen)
        voices[earlier].NoteOff();
    noteToVoice[note] = chosen;
    voices[chosen].NoteOn(noteFrequencies[note], last - note);
}

void SpindraPlugin::NoteOff(int, int note, int)
{
    if (note < 0 || note > 127)
        return;
    const bool wasLast = !heldNotes.empty() && heldNotes.back() == note;
    heldNotes.erase(std::remove(heldNotes.begin(), heldNotes.end(), note), heldNotes.end());
    if (IsMono()) {
        if (wasLast) {
            if (heldNotes.empty()) {
                voices[0].NoteOff();
            } else {
                const int prev = heldNotes.back();
                voices[0].NoteOn(noteFrequencies[prev], note - prev);
            }
        }
        for (int i = 1; i < kVoiceCount; ++i)
            voices[i].NoteOff();
    } else {
        if (noteToVoice[note] != kNoVoice)
            voices[noteToVoice[note]].NoteOff();
    }
    noteToVoice[note] = kNoVoice;
}

void SpindraPlugin::PitchBend(int, float value)
{
    for (Voice& v : voices)
        v.SetPitchBend(value);
}
