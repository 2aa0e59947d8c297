// TorvoSpindra's 49 parameters as the host sees them (names, ranges, display texts) and the
// table of 17 tempo divisions shared by the LFO and the delay. Each parameter's raw value
// lives once, in natural units, in SpindraPlugin::rawValues at its slot; the host order is
// a different one.
#pragma once

#include <string>

struct ParamInfo {
    const char* name;
    float minValue;  // raw value at normalised 0
    float maxValue;  // raw value at normalised 1
    std::string (*formatter)(float raw);
    int offset;  // byte offset of the raw float inside SpindraPlugin::rawValues
};

// Slots of the raw values, the order the engine reads them in.
enum ParamSlot {
    kSlotVolume = 0,
    kSlotMono,
    kSlotPorta,
    kSlotOsc1Vol,
    kSlotOsc1Shape,
    kSlotOsc1Detune,
    kSlotOsc1Pitch,
    kSlotOsc1PWidth,
    kSlotOsc2Vol,
    kSlotOsc2Shape,
    kSlotOsc2Detune,
    kSlotOsc2Pitch,
    kSlotOsc2PWidth,
    kSlotEg1Attack,
    kSlotEg1Decay,
    kSlotEg1Sustain,
    kSlotEg1Release,
    kSlotEg1ToVol,
    kSlotEg1ToFlt,
    kSlotEg1ToPitch,
    kSlotEg2Attack,
    kSlotEg2Decay,
    kSlotEg2Sustain,
    kSlotEg2Release,
    kSlotEg2ToVol,
    kSlotEg2ToFlt,
    kSlotEg2ToPitch,
    kSlotFlt1Cut,
    kSlotFlt1Res,
    kSlotFlt2Cut,
    kSlotFlt2Res,
    kSlotFltBalance,
    kSlotLfo1Shape,
    kSlotLfo1Rate,
    kSlotLfo1Clock,
    kSlotLfo1ToFilter,
    kSlotLfo1ToVol,
    kSlotLfo1ToPitch,
    kSlotVelToFilter,
    kSlotVelToVol,
    kSlotVelToPitch,
    kSlotModToFilter,
    kSlotModToVol,
    kSlotModToPitch1,
    kSlotModToPitch2,
    kSlotDelaySend,
    kSlotDelayTime,
    kSlotDelayFeedback,
    kSlotDelayClock,
    kSlotCount
};

// Host indices of the parameters the engine and its tests name.
enum ParamIndex {
    kParamVolume = 0,
    kParamMono = 1,
    kParamEg1Attack = 2,
    kParamEg1Decay = 3,
    kParamEg1Sustain = 4,
    kParamEg1Release = 5,
    kParamEg1ToFlt = 6,
    kParamEg1ToVol = 7,
    kParamEg1ToPitch = 8,
    kParamEg2Attack = 9,
    kParamEg2Decay = 10,
    kParamEg2Sustain = 11,
    kParamEg2Release = 12,
    kParamEg2ToFlt = 13,
    kParamEg2ToVol = 14,
    kParamEg2ToPitch = 15,
    kParamOsc1Shape = 16,
    kParamOsc1Vol = 17,
    kParamOsc1PWidth = 18,
    kParamOsc1Detune = 19,
    kParamOsc2Shape = 20,
    kParamOsc2Vol = 21,
    kParamOsc2PWidth = 22,
    kParamOsc2Detune = 23,
    kParamFlt1Cut = 24,
    kParamFlt1Res = 25,
    kParamDelaySend = 26,
    kParamDelayTime = 27,
    kParamDelayFeedback = 28,
    kParamDelayClock = 29,
    kParamLfo1Shape = 30,
    kParamLfo1Rate = 31,
    kParamLfo1Clock = 32,
    kParamLfo1ToFilter = 33,
    kParamLfo1ToVol = 34,
    kParamLfo1ToPitch = 35,
    kParamOsc1Pitch = 43,
    kParamOsc2Pitch = 44,
    kParamFlt2Cut = 45,
    kParamFlt2Res = 46,
    kParamFltBalance = 47,
    kParamPorta = 48,
};

// 49 rows by host index, then a null pointer.
extern const ParamInfo* const parameterTable[];
extern const int parameterCount;
// The normalised value each parameter starts with, by host index.
extern const double parameterDefaults[];

struct ClockDivision {
    int numerator;    // 0: off
    int denominator;  // of a whole note
};
extern const ClockDivision clockDivisions[];
extern const int clockDivisionCount;

// The division a raw clock value selects: trunc(raw / (1.01 / 17)); -1 when that lies
// outside 0..16 (only a host value outside 0..1 gets there).
int ClockIndex(float raw);
// trunc(raw * 30/11): 0 sine, 1 pulse, 2 saw; -1 for a value no int can hold.
int OscShapeIndex(float raw);
// trunc(raw * 40/11): 0 sine, 1 triangle, 2 saw, 3 square; -1 as above.
int LfoShapeIndex(float raw);

std::string FormatValue(float raw);
std::string FormatMono(float raw);
std::string FormatOscShape(float raw);
std::string FormatLfoShape(float raw);
std::string FormatClock(float raw);
