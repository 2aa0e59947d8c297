// The engine: the control grid, note allocation, mono mode, tempo clocking of the LFO and
// the delay, the output chain, and what a hostile host can send.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

#include "SpindraPlugin.h"

namespace {

constexpr double kLn2Over12 = 0.057762265046662105;

struct Stereo {
    std::vector<float> left, right;
};

// Renders `stretches` one after another (each a Process call) and returns both channels.
Stereo Render(SpindraPlugin& synth, std::initializer_list<int> stretches)
{
    Stereo out;
    for (int frames : stretches) {
        std::vector<float> l(static_cast<size_t>(frames), 7.0f), r(static_cast<size_t>(frames), 7.0f);
        float* outs[2] = {l.data(), r.data()};
        synth.Process(nullptr, outs, frames);
        out.left.insert(out.left.end(), l.begin(), l.end());
        out.right.insert(out.right.end(), r.begin(), r.end());
    }
    return out;
}

Stereo Render(SpindraPlugin& synth, int frames, int block = 256)
{
    Stereo out;
    std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
    float* outs[2] = {l.data(), r.data()};
    for (int done = 0; done < frames; done += block) {
        const int n = std::min(block, frames - done);
        synth.Process(nullptr, outs, n);
        out.left.insert(out.left.end(), l.begin(), l.begin() + n);
        out.right.insert(out.right.end(), r.begin(), r.begin() + n);
    }
    return out;
}

std::unique_ptr<SpindraPlugin> Make()
{
    auto synth = std::make_unique<SpindraPlugin>(nullptr);
    synth->SetParameter(kParamDelaySend, 0.0f);
    return synth;
}

float Normalised(int index, float raw)
{
    const ParamInfo& row = *parameterTable[index];
    return (raw - row.minValue) / (row.maxValue - row.minValue);
}

// First sample at which the two renders differ, or -1.
int FirstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return int(i);
    return a.size() == b.size() ? -1 : int(std::min(a.size(), b.size()));
}

TEST(SpindraEngine, FreshInstanceRendersExactZeros)
{
    auto synth = std::make_unique<SpindraPlugin>(nullptr);  // delay send as the defaults have it
    const Stereo out = Render(*synth, 20000, 333);
    for (size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_EQ(out.left[i], 0.0f) << i;
        ASSERT_EQ(out.right[i], 0.0f) << i;
    }
    float* outs[2] = {nullptr, nullptr};
    synth->Process(nullptr, outs, 0);  // nothing to do, nothing touched
}

TEST(SpindraEngine, DelaySendAppliesFromTheNextStretch)
{
    // The output chain reads "Delay.Send" at every stretch, as it does "Volume": a change
    // reaches the delay (whose output carries its input) from the first sample after it, in
    // the middle of a control cell too.
    for (int at : {20, 32, 45}) {
        auto steady = Make();
        auto changed = Make();
        for (auto* s : {steady.get(), changed.get()}) {
            s->SetParameter(kParamDelayClock, 0.0f);  // free-running time
            s->SetParameter(kParamDelayTime, 0.001f); // 0.1 % of the line: 441 samples
            s->NoteOn(0, 57, 100);
        }
        Stereo a = Render(*steady, {at});
        Stereo b = Render(*changed, {at});
        changed->SetParameter(kParamDelaySend, 0.9f);
        const Stereo a2 = Render(*steady, {40000});
        const Stereo b2 = Render(*changed, {40000});
        a.left.insert(a.left.end(), a2.left.begin(), a2.left.end());
        b.left.insert(b.left.end(), b2.left.begin(), b2.left.end());
        const int first = FirstDifference(a.left, b.left);
        EXPECT_EQ(first, at) << "send changed after sample " << at;
    }
}

TEST(SpindraEngine, ParametersReachTheSoundOnTheGridOfThirtyTwoSamples)
{
    struct Row {
        std::initializer_list<int> before;  // stretches rendered before the change
        std::initializer_list<int> after;
        int firstChanged;
    };
    const Row rows[] = {
        {{20}, {44, 64}, 32},     {{20, 44}, {64}, 64},    {{20, 5}, {39, 64}, 32}, {{33}, {95}, 64},
        {{32}, {32, 64}, 32},     {{7, 50}, {71}, 64},     {{1, 1, 1}, {125}, 32},  {{0, 64}, {64}, 64},
    };
    for (const Row& row : rows) {
        auto steady = Make();
        auto changed = Make();
        for (auto* s : {steady.get(), changed.get()})
            s->NoteOn(0, 57, 100);
        Stereo a = Render(*steady, row.before);
        Stereo b = Render(*changed, row.before);
        const int at = int(a.left.size());
        changed->SetParameter(kParamOsc1Vol, 0.2f);
        const Stereo a2 = Render(*steady, row.after);
        const Stereo b2 = Render(*changed, row.after);
        a.left.insert(a.left.end(), a2.left.begin(), a2.left.end());
        b.left.insert(b.left.end(), b2.left.begin(), b2.left.end());
        EXPECT_EQ(FirstDifference(a.left, b.left), row.firstChanged) << "change after sample " << at;
    }

    // The output volume follows the stretches instead: a change made after sample 20 and undone
    // after sample 64 shows exactly in between.
    auto steady = Make(), blip = Make();
    for (auto* s : {steady.get(), blip.get()})
        s->NoteOn(0, 57, 100);
    Stereo a = Render(*steady, {20, 44, 64});
    Stereo b = Render(*blip, {20});
    blip->SetParameter(kParamVolume, 0.2f);
    Stereo b2 = Render(*blip, {44});
    blip->SetParameter(kParamVolume, 0.5f);
    Stereo b3 = Render(*blip, {64});
    b.left.insert(b.left.end(), b2.left.begin(), b2.left.end());
    b.left.insert(b.left.end(), b3.left.begin(), b3.left.end());
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(a.left[size_t(i)] == b.left[size_t(i)], i < 20 || i >= 64) << i;
}

TEST(SpindraEngine, NoteBetweenUpdatesStartsAtTheBareNoteFrequency)
{
    auto bare = Make();
    auto octave = Make();
    octave->SetParameter(kParamOsc1Pitch, Normalised(kParamOsc1Pitch, 12.0f));
    for (auto* s : {bare.get(), octave.get()}) {
        Render(*s, {20});
        s->NoteOn(0, 57, 100);
    }
    const Stereo a = Render(*bare, {44});
    const Stereo b = Render(*octave, {44});
    // Samples 20..31 of the stream are the bare note in both; from 32 the octave applies.
    EXPECT_EQ(FirstDifference(a.left, b.left), 12);
    EXPECT_NEAR(octave->GetVoice(0).GetOsc(0).Saw().Period(), 44100.0 / 220.0 / 2.0, 1e-3);  // A3 up an octave
}

TEST(SpindraEngine, SeventeenthNoteIsDroppedWithoutDisturbingTheOthers)
{
    auto sixteen = Make();
    auto seventeen = Make();
    for (auto* s : {sixteen.get(), seventeen.get()})
        for (int n = 0; n < 16; ++n)
            s->NoteOn(0, 40 + 2 * n, 100);
    const Stereo a1 = Render(*sixteen, 1000);
    const Stereo b1 = Render(*seventeen, 1000);
    seventeen->NoteOn(0, 90, 100);
    EXPECT_EQ(seventeen->HeldNotes().size(), 17u);
    const Stereo a2 = Render(*sixteen, 3000);
    const Stereo b2 = Render(*seventeen, 3000);
    seventeen->NoteOff(0, 90, 0);
    EXPECT_EQ(seventeen->HeldNotes().size(), 16u);
    const Stereo a3 = Render(*sixteen, 3000);
    const Stereo b3 = Render(*seventeen, 3000);
    EXPECT_EQ(a1.left, b1.left);
    EXPECT_EQ(a2.left, b2.left);
    EXPECT_EQ(a3.left, b3.left);
    for (int v = 0; v < 16; ++v) {
        EXPECT_TRUE(seventeen->GetVoice(v).IsActive()) << v;
        EXPECT_TRUE(seventeen->GetVoice(v).Env(0).GetGate()) << v;
    }
    // A freed voice takes the next note.
    seventeen->NoteOff(0, 40, 0);
    Render(*seventeen, 2000);
    EXPECT_FALSE(seventeen->GetVoice(0).IsActive());
    seventeen->NoteOn(0, 91, 100);
    EXPECT_TRUE(seventeen->GetVoice(0).IsActive());
    EXPECT_FLOAT_EQ(seventeen->GetVoice(0).LogFrequency(), std::log(seventeen->NoteFrequency(91)));
}

TEST(SpindraEngine, MonoFallsBackToTheKeysStillHeld)
{
    auto synth = Make();
    synth->SetParameter(kParamMono, 1.0f);
    const float e = synth->NoteFrequency(64), g = synth->NoteFrequency(67);
    const Voice& v0 = synth->GetVoice(0);
    synth->NoteOn(0, 60, 100);
    Render(*synth, 2000);
    synth->NoteOn(0, 64, 100);
    Render(*synth, 2000);
    synth->NoteOn(0, 67, 100);
    Render(*synth, 2000);
    EXPECT_FLOAT_EQ(v0.LogFrequency(), std::log(g));
    for (int v = 1; v < 16; ++v)
        EXPECT_FALSE(synth->GetVoice(v).IsActive());

    // G up: voice 0 retriggers and glides from G down to E.
    synth->NoteOff(0, 67, 0);
    EXPECT_FLOAT_EQ(v0.LogFrequency(), std::log(e));
    EXPECT_NEAR(v0.Glide(), 3.0f, 1e-3);
    EXPECT_EQ(v0.Env(0).GetStage(), Envelope::kIdle);
    EXPECT_TRUE(v0.Env(0).GetGate());
    Render(*synth, 6000);  // attack and decay
    EXPECT_EQ(v0.Env(0).GetStage(), Envelope::kSustain);

    // C up (not the last key): nothing changes.
    synth->NoteOff(0, 60, 0);
    EXPECT_FLOAT_EQ(v0.LogFrequency(), std::log(e));
    EXPECT_EQ(v0.Env(0).GetStage(), Envelope::kSustain);
    EXPECT_TRUE(v0.Env(0).GetGate());
    EXPECT_EQ(synth->HeldNotes(), std::vector<int>{64});

    // E up: voice 0 is released.
    synth->NoteOff(0, 64, 0);
    EXPECT_FALSE(v0.Env(0).GetGate());
    EXPECT_FALSE(v0.Env(1).GetGate());
    Render(*synth, 2000);
    EXPECT_FALSE(v0.IsActive());
}

TEST(SpindraEngine, MonoSwitchedOnReleasesTheOtherPolyVoices)
{
    auto synth = Make();
    for (int note : {60, 64, 67})
        synth->NoteOn(0, note, 100);
    Render(*synth, 6000);  // past attack and decay: a release now takes effect at once
    for (int v = 0; v < 3; ++v)
        ASSERT_TRUE(synth->GetVoice(v).IsActive());
    synth->SetParameter(kParamMono, 1.0f);
    synth->NoteOff(0, 60, 0);  // not the last key: voice 0 keeps playing
    EXPECT_TRUE(synth->GetVoice(0).Env(0).GetGate());
    EXPECT_FALSE(synth->GetVoice(1).Env(0).GetGate());
    EXPECT_FALSE(synth->GetVoice(2).Env(0).GetGate());
    Render(*synth, 2000);
    EXPECT_TRUE(synth->GetVoice(0).IsActive());
    EXPECT_FALSE(synth->GetVoice(1).IsActive());
    EXPECT_FALSE(synth->GetVoice(2).IsActive());
}

TEST(SpindraEngine, AKeyPressedAgainLeavesNoVoiceWithoutARelease)
{
    // Poly: the earlier voice of the key is released when the key sounds again.
    auto synth = Make();
    synth->NoteOn(0, 60, 100);
    Render(*synth, 500);
    synth->NoteOn(0, 60, 100);
    EXPECT_FALSE(synth->GetVoice(0).Env(0).GetGate());
    EXPECT_TRUE(synth->GetVoice(1).Env(0).GetGate());
    synth->NoteOff(0, 60, 0);
    EXPECT_TRUE(synth->HeldNotes().empty());
    Render(*synth, 8000);  // a release during the decay waits for its end
    for (int v = 0; v < 16; ++v)
        EXPECT_FALSE(synth->GetVoice(v).IsActive()) << v;

    // At full polyphony the second press is dropped and the first voice keeps the key.
    auto full = Make();
    for (int n = 0; n < 16; ++n)
        full->NoteOn(0, 40 + n, 100);
    full->NoteOn(0, 40, 100);
    EXPECT_TRUE(full->GetVoice(0).Env(0).GetGate());
    full->NoteOff(0, 40, 0);
    EXPECT_FALSE(full->GetVoice(0).Env(0).GetGate());

    // A key held by a poly voice and pressed again in mono mode moves to voice 0.
    auto mixed = Make();
    mixed->NoteOn(0, 60, 100);
    mixed->NoteOn(0, 62, 100);
    mixed->SetParameter(kParamMono, 1.0f);
    mixed->NoteOn(0, 62, 100);
    EXPECT_FALSE(mixed->GetVoice(1).Env(0).GetGate());
    EXPECT_FLOAT_EQ(mixed->GetVoice(0).LogFrequency(), std::log(mixed->NoteFrequency(62)));
    mixed->SetParameter(kParamMono, 0.0f);
    mixed->NoteOff(0, 62, 0);
    mixed->NoteOff(0, 60, 0);
    Render(*mixed, 8000);
    for (int v = 0; v < 16; ++v)
        EXPECT_FALSE(mixed->GetVoice(v).IsActive()) << v;
}

TEST(SpindraEngine, PitchBendAndGlideReachEveryVoice)
{
    auto synth = Make();
    synth->NoteOn(0, 57, 100);
    synth->NoteOn(0, 69, 100);
    synth->PitchBend(0, 0.96f);
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(synth->GetVoice(v).PitchBendValue(), 1.0f);
    Render(*synth, 64);
    EXPECT_NEAR(synth->GetVoice(1).GetOsc(0).Saw().Period(), 44100.0 / (440.0 * std::exp(2 * kLn2Over12)), 1e-3);

    // Porta 1: the glide's time constant is 1/e seconds at any sample rate.
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        auto mono = Make();
        mono->SetSampleRate(rate);
        mono->SetParameter(kParamMono, 1.0f);
        mono->SetParameter(kParamPorta, 0.0f);
        mono->NoteOn(0, 60, 100);
        Render(*mono, 512);
        mono->NoteOn(0, 72, 100);
        const float start = mono->GetVoice(0).Glide();
        Render(*mono, int(0.5 * rate));
        EXPECT_NEAR(start, -12.0f, 0.01f);
        EXPECT_NEAR(mono->GetVoice(0).Glide(), -12.0 * std::exp(-0.5 * std::exp(1.0)), 0.05) << rate;
    }
}

TEST(SpindraEngine, TempoClocksTheLfoAndTheDelay)
{
    struct Row {
        float clock;  // normalised, for both clocks
        float tempo;
        float rate;
        float lfoHertz;
        int delayLength;
    };
    const Row rows[] = {
        {0.67f, 120, 44100, 2.0f, 22050},          {1.0f, 120, 44100, 1.0f / 1.5f, 66150},
        {0.06f, 120, 44100, 32.0f, 1378},          {0.67f, 120, 48000, 2.0f, 24000},
        {0.67f, 145, 44100, 145.0f / 60.0f, 18248}, {1.0f, 18, 44100, 0.1f, 441000},
        {1.0f, 17, 44100, 17.0f / 180.0f, 441000}, {1.0f, 39, 96000, 39.0f / 180.0f, 441000},
        {0.9f, 60, 44100, 0.375f, 117600},
    };
    for (const Row& row : rows) {
        auto synth = Make();
        synth->SetSampleRate(row.rate);
        synth->SetTempo(row.tempo);
        synth->SetParameter(kParamLfo1Clock, row.clock);
        synth->SetParameter(kParamDelayClock, row.clock);
        Render(*synth, 1);
        EXPECT_NEAR(synth->GetLfo().frequency, row.lfoHertz, row.lfoHertz * 1e-5) << row.clock << " " << row.tempo;
        EXPECT_EQ(synth->GetDelay().Length(), row.delayLength) << row.clock << " " << row.tempo;
        EXPECT_FLOAT_EQ(synth->GetDelay().Feedback(), 0.44f);
    }
    // Clocks off: the free rate and the delay time in percent of the line.
    auto free = Make();
    free->SetTempo(120);
    free->SetParameter(kParamLfo1Clock, 0.0f);
    free->SetParameter(kParamDelayClock, 0.0f);
    free->SetParameter(kParamLfo1Rate, Normalised(kParamLfo1Rate, 4.0f));
    free->SetParameter(kParamDelayTime, 0.5f);
    Render(*free, 1);
    EXPECT_FLOAT_EQ(free->GetLfo().frequency, 4.0f);
    EXPECT_EQ(free->GetDelay().Length(), 220500);
    // A new tempo counts from the next update.
    free->SetParameter(kParamDelayClock, 0.67f);
    Render(*free, 31);
    EXPECT_EQ(free->GetDelay().Length(), 220500);
    free->SetTempo(60);
    Render(*free, 1);
    EXPECT_EQ(free->GetDelay().Length(), 44100);
}

TEST(SpindraEngine, SyncedLfoSwingsAtTheTempo)
{
    // A square LFO on the pitch at 1/4 and 120 BPM flips every quarter second.
    auto synth = Make();
    synth->SetTempo(120);
    synth->SetParameter(kParamLfo1Shape, 1.0f);
    synth->SetParameter(kParamLfo1Clock, 0.67f);
    synth->SetParameter(kParamLfo1ToPitch, 1.0f);
    synth->NoteOn(0, 69, 100);
    std::vector<int> flips;
    double last = 0.0;
    for (int cell = 0; cell < 44100 / 32; ++cell) {
        Render(*synth, 32);
        const double period = synth->GetVoice(0).GetOsc(0).Saw().Period();
        if (last != 0.0 && std::fabs(period - last) > 1.0)
            flips.push_back(cell * 32);
        last = period;
    }
    ASSERT_GE(flips.size(), 3u);
    for (size_t i = 1; i < flips.size(); ++i)
        EXPECT_NEAR(flips[i] - flips[i - 1], 11025, 32);
}

TEST(SpindraEngine, OutputStaysInsideTheClipperAndMatchesOnBothChannels)
{
    auto synth = std::make_unique<SpindraPlugin>(nullptr);
    const std::pair<int, float> loud[] = {
        {kParamVolume, 1.0f},   {kParamOsc1Vol, 1.0f},    {kParamOsc2Vol, 1.0f},     {kParamOsc2Shape, 0.5f},
        {kParamFlt1Res, 1.0f},  {kParamFlt1Cut, 0.5f},    {kParamEg2ToVol, 1.0f},    {kParamDelaySend, 1.0f},
        {kParamDelayFeedback, 1.0f}, {kParamDelayClock, 0.06f}, {kParamFltBalance, 0.5f}, {kParamFlt2Res, 1.0f},
        {kParamFlt2Cut, 0.3f}, {kParamEg1Sustain, 1.0f}, {kParamEg2Sustain, 1.0f},
    };
    for (const auto& [index, value] : loud)
        synth->SetParameter(index, value);
    for (int n = 0; n < 16; ++n)
        synth->NoteOn(0, 30 + 3 * n, 127);
    const Stereo out = Render(*synth, 44100, 500);
    float peak = 0.0f;
    for (size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_LT(std::fabs(out.left[i]), 1.0f) << i;
        ASSERT_EQ(out.left[i], out.right[i]) << i;
        peak = std::max(peak, std::fabs(out.left[i]));
    }
    EXPECT_GT(peak, 0.9f);

    synth->SetParameter(kParamVolume, 0.0f);
    const Stereo quiet = Render(*synth, 4410);
    for (size_t i = 32; i < quiet.left.size(); ++i)
        ASSERT_EQ(quiet.left[i], 0.0f) << i;
}

TEST(SpindraEngine, SampleRateChangeClearsTheDelay)
{
    for (bool change : {false, true}) {
        auto synth = std::make_unique<SpindraPlugin>(nullptr);  // default send and 1/4 echo
        synth->NoteOn(0, 60, 100);
        Render(*synth, 4410);
        synth->NoteOff(0, 60, 0);
        Render(*synth, 4410);
        if (change)
            synth->SetSampleRate(44100.0f);
        const Stereo tail = Render(*synth, 44100);
        float peak = 0.0f;
        for (float s : tail.left)
            peak = std::max(peak, std::fabs(s));
        if (change) {
            EXPECT_EQ(peak, 0.0f);
        } else {
            EXPECT_GT(peak, 0.01f);  // the echoes of the note
        }
    }
}

TEST(SpindraEngine, HostileTempoSampleRateAndValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Without a usable tempo the synced LFO stands still and the synced delay is the line.
    struct TempoRow {
        float tempo;
        float lfoHertz;
        int delayLength;
    };
    for (const TempoRow& row : {TempoRow{0.0f, 0.0f, 441000}, TempoRow{-120.0f, 0.0f, 441000},
                                TempoRow{inf, 0.0f, 441000}, TempoRow{-inf, 0.0f, 441000},
                                TempoRow{nan, 0.0f, 441000}, TempoRow{1e-30f, 0.0f, 441000},
                                TempoRow{1e30f, 44100.0f, 0}}) {
        auto synth = Make();
        synth->SetTempo(row.tempo);
        synth->SetParameter(kParamLfo1Clock, 0.67f);
        synth->NoteOn(0, 60, 100);
        const Stereo out = Render(*synth, 4096);
        EXPECT_NEAR(synth->GetLfo().frequency, row.lfoHertz, 1e-3) << row.tempo;
        EXPECT_EQ(synth->GetDelay().Length(), row.delayLength) << row.tempo;
        for (float s : out.left)
            ASSERT_TRUE(std::isfinite(s)) << row.tempo;
    }

    // A rate that is not a positive number is ignored: the delay keeps its 120 BPM length.
    for (float rate : {0.0f, -44100.0f, nan, inf}) {
        auto synth = Make();
        synth->SetTempo(120.0f);
        synth->SetSampleRate(rate);
        synth->NoteOn(0, 60, 100);
        const Stereo out = Render(*synth, 4096);
        EXPECT_EQ(synth->GetDelay().Length(), 22050) << rate;
        EXPECT_NEAR(synth->GetVoice(0).GetOsc(0).Saw().Period(), 44100.0 / synth->NoteFrequency(60), 1e-3);
        for (float s : out.left)
            ASSERT_TRUE(std::isfinite(s)) << rate;
    }

    // Clock values outside the table select "off".
    auto off = Make();
    off->SetTempo(120.0f);
    off->SetParameter(kParamLfo1Clock, 1.5f);
    off->SetParameter(kParamDelayClock, -2.0f);
    off->SetParameter(kParamDelayTime, 0.25f);
    Render(*off, 1);
    EXPECT_FLOAT_EQ(off->GetLfo().frequency, 0.1f);
    EXPECT_EQ(off->GetDelay().Length(), 110250);

    // Every parameter at every kind of value a host might send: the sound stays finite and
    // inside the clipper, and the values read back as stored.
    for (float value : {-1e30f, 1e30f, -inf, inf, nan, -3.0f, 7.0f}) {
        auto synth = std::make_unique<SpindraPlugin>(nullptr);
        for (int i = 0; i < parameterCount; ++i)
            synth->SetParameter(i, value);
        for (int n = 0; n < 20; ++n)
            synth->NoteOn(0, 20 + 5 * n, 100);
        synth->PitchBend(0, -1.0f);
        Stereo out = Render(*synth, 8192, 100);
        for (int n = 0; n < 20; n += 2)
            synth->NoteOff(0, 20 + 5 * n, 0);
        const Stereo more = Render(*synth, 8192, 77);
        out.left.insert(out.left.end(), more.left.begin(), more.left.end());
        for (float s : out.left) {
            ASSERT_TRUE(std::isfinite(s)) << value;
            ASSERT_LE(std::fabs(s), 1.0f) << value;
        }
        if (std::isfinite(value)) {
            EXPECT_FLOAT_EQ(synth->GetParameter(kParamVolume), value);
        } else if (std::isnan(value)) {
            EXPECT_TRUE(std::isnan(synth->GetParameter(kParamVolume)));
        }
    }
}

}  // namespace
