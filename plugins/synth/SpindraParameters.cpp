/*
 * Describes each host parameter by a row and turns raw values into display text. The plug-in finds
 * a row through parameterTable, scales the host's normalised value into the row's range and stores
 * it at the row's offset; the row's formatter later gets that raw value. The index functions cut a
 * raw value into list positions for both the formatters and the engine, so text and sound change
 * at the same limits. The rows, parameterTable and parameterDefaults must all keep the same host
 * order.
 */
#include "SpindraParameters.h"

#include <cmath>
#include <sstream>

namespace {

// Indices 41 and 42 share this one name.
const char* const kModToPitch = "Mod.ToPitch";

// Gives the byte offset that the plug-in divides by the float size again: kSlotPorta is 2, so its
// row holds 8.
constexpr int Slot(ParamSlot slot) { return int(slot) * int(sizeof(float)); }

// A row's position is its host index, while the last column names its slot: Porta is host index 48
// but slot 2. Two rows with one slot would overwrite each other's value, and the count check below
// would not notice.
const ParamInfo rows[] = {
    {"Volume", 0.0f, 1.0f, &FormatValue, Slot(kSlotVolume)},
    {"Misc.Mono", 0.0f, 1.0f, &FormatMono, Slot(kSlotMono)},
    {"Eg1.Attack", 0.001f, 3.0f, &FormatValue, Slot(kSlotEg1Attack)},
    {"Eg1.Decay", 0.001f, 1.0f, &FormatValue, Slot(kSlotEg1Decay)},
    {"Eg1.Sustain", 0.0f, 1.0f, &FormatValue, Slot(kSlotEg1Sustain)},
    {"Eg1.Release", 0.001f, 5.0f, &FormatValue, Slot(kSlotEg1Release)},
    {"Eg1.ToFlt", -100.0f, 100.0f, &FormatValue, Slot(kSlotEg1ToFlt)},
    {"Eg1.ToVol", -1.0f, 1.0f, &FormatValue, Slot(kSlotEg1ToVol)},
    {"Eg1.ToPitch", -24.0f, 24.0f, &FormatValue, Slot(kSlotEg1ToPitch)},
    {"Eg2.Attack", 0.001f, 5.0f, &FormatValue, Slot(kSlotEg2Attack)},
    {"Eg2.Decay", 0.001f, 1.0f, &FormatValue, Slot(kSlotEg2Decay)},
    {"Eg2.Sustain", 0.0f, 1.0f, &FormatValue, Slot(kSlotEg2Sustain)},
    {"Eg2.Release", 0.001f, 5.0f, &FormatValue, Slot(kSlotEg2Release)},
    {"Eg2.ToFlt", -100.0f, 100.0f, &FormatValue, Slot(kSlotEg2ToFlt)},
    {"Eg2.ToVol", -1.0f, 1.0f, &FormatValue, Slot(kSlotEg2ToVol)},
    {"Eg2.ToPitch", -24.0f, 24.0f, &FormatValue, Slot(kSlotEg2ToPitch)},
    {"Osc1.Shape", 0.0f, 1.0f, &FormatOscShape, Slot(kSlotOsc1Shape)},
    {"Osc1.Vol", 0.0f, 1.0f, &FormatValue, Slot(kSlotOsc1Vol)},
    {"Osc1.PWidth", 0.0f, 1.0f, &FormatValue, Slot(kSlotOsc1PWidth)},
    {"Osc1.Detune", -1.0f, 1.0f, &FormatValue, Slot(kSlotOsc1Detune)},
    {"Osc2.Shape", 0.0f, 1.0f, &FormatOscShape, Slot(kSlotOsc2Shape)},
    {"Osc2.Vol", 0.0f, 1.0f, &FormatValue, Slot(kSlotOsc2Vol)},
    {"Osc2.PWidth", 0.0f, 1.0f, &FormatValue, Slot(kSlotOsc2PWidth)},
    {"Osc2.Detune", -1.0f, 1.0f, &FormatValue, Slot(kSlotOsc2Detune)},
    {"Flt1.Cut", 0.0f, 1.0f, &FormatValue, Slot(kSlotFlt1Cut)},
    {"Flt1.Res", 0.0f, 1.0f, &FormatValue, Slot(kSlotFlt1Res)},
    {"Delay.Send", 0.0f, 1.0f, &FormatValue, Slot(kSlotDelaySend)},
    {"Delay.Time", 0.0f, 100.0f, &FormatValue, Slot(kSlotDelayTime)},
    {"Delay.Feedback", 0.0f, 100.0f, &FormatValue, Slot(kSlotDelayFeedback)},
    {"Delay.Clock", 0.0f, 1.0f, &FormatClock, Slot(kSlotDelayClock)},
    {"Lfo1.Shape", 0.0f, 1.0f, &FormatLfoShape, Slot(kSlotLfo1Shape)},
    {"Lfo1.Rate", 0.1f, 10.0f, &FormatValue, Slot(kSlotLfo1Rate)},
    {"Lfo1.Clock", 0.0f, 1.0f, &FormatClock, Slot(kSlotLfo1Clock)},
    {"Lfo1.ToFilter", 0.0f, 100.0f, &FormatValue, Slot(kSlotLfo1ToFilter)},
    {"Lfo1.ToVol", 0.0f, 1.0f, &FormatValue, Slot(kSlotLfo1ToVol)},
    {"Lfo1.ToPitch", -6.0f, 6.0f, &FormatValue, Slot(kSlotLfo1ToPitch)},
    {"Vel.ToFilter", 0.0f, 100.0f, &FormatValue, Slot(kSlotVelToFilter)},
    {"Vel.ToVol", 0.0f, 1.0f, &FormatValue, Slot(kSlotVelToVol)},
    {"Vel.ToPitch", -6.0f, 6.0f, &FormatValue, Slot(kSlotVelToPitch)},
    {"Mod.ToFilter", 0.0f, 100.0f, &FormatValue, Slot(kSlotModToFilter)},
    {"Mod.ToVol", 0.0f, 1.0f, &FormatValue, Slot(kSlotModToVol)},
    {kModToPitch, -6.0f, 6.0f, &FormatValue, Slot(kSlotModToPitch1)},
    {kModToPitch, -6.0f, 6.0f, &FormatValue, Slot(kSlotModToPitch2)},
    {"Osc1.Pitch", -24.0f, 24.0f, &FormatValue, Slot(kSlotOsc1Pitch)},
    {"Osc2.Pitch", -24.0f, 24.0f, &FormatValue, Slot(kSlotOsc2Pitch)},
    {"Flt2.Cut", 0.0f, 1.0f, &FormatValue, Slot(kSlotFlt2Cut)},
    {"Flt2.Res", 0.0f, 1.0f, &FormatValue, Slot(kSlotFlt2Res)},
    {"Flt.Balance", -1.0f, 1.0f, &FormatValue, Slot(kSlotFltBalance)},
    {"Porta", 1.0f, 10.0f, &FormatValue, Slot(kSlotPorta)},
};
static_assert(sizeof(rows) / sizeof(rows[0]) == kSlotCount, "one row per raw value");

// trunc(x) as an int, or -1 when x is not a number or no int holds it.
int TruncToIndex(double x)
{
    // Negated so that NaN, which fails both comparisons, also gives -1. The test must come before
    // the cast, which is undefined for a value outside int.
    if (!(x > -2147483648.0 && x < 2147483648.0))
        return -1;
    return static_cast<int>(std::trunc(x));
}

}  // namespace

const ParamInfo* const parameterTable[] = {
    &rows[0],  &rows[1],  &rows[2],  &rows[3],  &rows[4],  &rows[5],  &rows[6],  &rows[7],  &rows[8],  &rows[9],
    &rows[10], &rows[11], &rows[12], &rows[13], &rows[14], &rows[15], &rows[16], &rows[17], &rows[18], &rows[19],
    &rows[20], &rows[21], &rows[22], &rows[23], &rows[24], &rows[25], &rows[26], &rows[27], &rows[28], &rows[29],
    &rows[30], &rows[31], &rows[32], &rows[33], &rows[34], &rows[35], &rows[36], &rows[37], &rows[38], &rows[39],
    &rows[40], &rows[41], &rows[42], &rows[43], &rows[44], &rows[45], &rows[46], &rows[47], &rows[48], nullptr,
};
const int parameterCount = 49;

const double parameterDefaults[] = {
    0.5,  0.0,  0.0,  0.099, 0.74, 0.0, 0.5, 1.0, 0.5,  0.0,   // 0..9
    0.099, 0.74, 0.0, 0.5,  0.5,  0.5, 0.94, 0.5, 0.5,  0.5,   // 10..19
    0.94, 0.0,  0.5,  0.55, 1.0,  0.0, 0.45, 0.0, 0.44, 0.67,  // 20..29
    0.0,  0.0,  0.0,  0.0,  0.0,  0.5, 0.0,  0.0, 0.0,  0.0,   // 30..39
    0.0,  0.0,  0.0,  0.5,  0.5,  0.0, 0.0,  0.0, 1.0,         // 40..48
};
static_assert(sizeof(parameterDefaults) / sizeof(parameterDefaults[0]) == kSlotCount, "one default per parameter");

// Runs from short to long. A raw value selects by position, so an added or moved entry changes
// what stored values mean, and clockDivisionCount must follow. Entry 0 has denominator 0, so the
// numerator has to be tested before dividing.
const ClockDivision clockDivisions[] = {
    {0, 0},  {1, 64}, {1, 32}, {1, 24}, {3, 64}, {1, 16}, {1, 12}, {3, 32}, {1, 8},
    {1, 6},  {3, 16}, {1, 4},  {1, 3},  {3, 8},  {1, 2},  {2, 3},  {3, 4},
};
const int clockDivisionCount = 17;

int ClockIndex(float raw)
{
    // Using 1.01 instead of 1 keeps the top of the range inside the table: raw 1.0 gives 1 /
    // 0.0594 = 16.8, so 16, where an even split would give 17 and thus -1.
    const int i = TruncToIndex(double(raw) / (double(1.01f) / clockDivisionCount));
    return i >= 0 && i < clockDivisionCount ? i : -1;
}

// Three equal steps over 0..1.1, so raw 1.0 gives 2.73 and still selects 2; pulse starts near
// 0.367 and saw near 0.733.
int OscShapeIndex(float raw) { return TruncToIndex(double(raw) * (30.0 / 11.0)); }

// Four steps of 0.275 in the same way: raw 1.0 gives 3.64, so 3.
int LfoShapeIndex(float raw) { return TruncToIndex(double(raw) * (40.0 / 11.0)); }

std::string FormatValue(float raw)
{
    std::ostringstream out;
    // Four significant digits, not four decimals: 12.3456 shows as 12.35.
    out.precision(4);
    out << static_cast<double>(raw);
    return out.str();
}

// The same 0.5 limit as in SpindraPlugin::IsMono; the two must change together.
std::string FormatMono(float raw) { return raw >= 0.5f ? "yes" : "no"; }

std::string FormatOscShape(float raw)
{
    switch (OscShapeIndex(raw)) {
    case 0:
        return "sine";
    case 1:
        return "pulse";
    case 2:
        return "saw";
    default:
        return "?";
    }
}

std::string FormatLfoShape(float raw)
{
    switch (LfoShapeIndex(raw)) {
    case 0:
        return "sine";
    case 1:
        return "triangle";
    case 2:
        return "saw";
    case 3:
        return "square";
    default:
        return "?";
    }
}

std::string FormatClock(float raw)
{
    const int i = ClockIndex(raw);
    if (i < 0)
        return "?";
    const ClockDivision& d = clockDivisions[i];
    // Entry 0 has to be caught here, or it would read 0/0.
    if (d.numerator == 0)
        return "off";
    return std::to_string(d.numerator) + "/" + std::to_string(d.denominator);
}
