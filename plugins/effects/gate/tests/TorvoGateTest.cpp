#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "TorvoGateEffect.h"

namespace {

std::unique_ptr<TorvoGateEffect> Make(float tempo, float rate = 44100.0f)
{
    auto gate = std::make_unique<TorvoGateEffect>();
    gate->SetTempo(tempo);
    gate->SetSampleRate(rate);
    return gate;
}

// Runs `frames` samples of a constant input on both channels; returns the left output and
// checks that both channels run in step.
std::vector<float> Play(TorvoGateEffect& gate, size_t frames, float value = 1.0f)
{
    std::vector<float> in0(frames, value), in1(frames, value), out0(frames), out1(frames);
    float* ins[2] = {in0.data(), in1.data()};
    float* outs[2] = {out0.data(), out1.data()};
    gate.Process(ins, outs, int(frames));
    EXPECT_EQ(out0, out1);
    return out0;
}

// The cycle of note 68 at 120 BPM and 44100 Hz, one beat of 22050 samples.
std::vector<float> ExpectedBeat()
{
    std::vector<float> beat(22050, 0.0f);
    for (size_t i = 0; i < 11025; ++i)
        beat[i] = i < 10 ? float(i) / 10.0f : 1.0f;
    for (size_t i = 11025; i < 11035; ++i)
        beat[i] = float(i - 11025) / 10.0f;
    return beat;
}

void ExpectBeat(const std::vector<float>& out)
{
    const auto beat = ExpectedBeat();
    ASSERT_EQ(out.size(), beat.size());
    for (size_t i = 0; i < beat.size(); ++i)
        ASSERT_NEAR(out[i], beat[i], 1e-6) << "sample " << i;
}

TEST(Gate, Identity)
{
    TorvoGateEffect gate;
    char id[4];
    gate.GetUniqueId(id);
    EXPECT_EQ(std::vector<char>(id, id + 4), (std::vector<char>{0x40, 0x62, 0x38, 0x5E}));
    EXPECT_EQ(gate.GetName(), "TorvoGate");
    EXPECT_EQ(gate.GetVendor(), "Torvo");
    EXPECT_EQ(gate.GetNumParameters(), 0);
    EXPECT_EQ(gate.tempo, 145.0f);
}

TEST(Gate, OneBeatCycleAt120)
{
    auto gate = Make(120.0f);
    gate->NoteOn(0, 68, 100);
    EXPECT_EQ(gate->left.period, 32LL * 60 * 44100);
    EXPECT_EQ(gate->left.step, 32 * 120);
    for (int beat = 0; beat < 3; ++beat)
        ExpectBeat(Play(*gate, 22050));
}

TEST(Gate, SamePatternAfterAnHour)
{
    auto gate = Make(120.0f);
    gate->NoteOn(0, 68, 100);
    const size_t hour = size_t(3600) * 44100;
    for (size_t done = 0; done < hour; done += 22050 * 8)
        Play(*gate, 22050 * 8, 0.0f);
    ExpectBeat(Play(*gate, 22050));
}

TEST(Gate, FractionalCyclesCarryThePhase)
{
    // 145 BPM, note 37: 1/32 beat is 570.26 samples. The phase is the product of the
    // sample count and the step modulo the period, also once that product outgrows 32 bits.
    auto gate = Make(145.0f);
    gate->NoteOn(0, 37, 100);
    ASSERT_EQ(gate->left.period, 2646000);
    ASSERT_EQ(gate->left.step, 4640);
    const int64_t period = 2646000, step = 4640, half = period / 2, ramp = 10 * step;
    const size_t frames = 44100 * 20;
    const auto out = Play(*gate, frames);
    for (size_t n = 0; n < frames; ++n) {
        const int64_t b = (int64_t(n) * step) % period;
        const double expected = b < half ? (b < ramp ? double(b) / ramp : 1.0) : b < half + ramp ? double(b - half) / ramp : 0.0;
        ASSERT_NEAR(out[n], expected, 1e-6) << "sample " << n;
    }
}

TEST(Gate, NotesAbove84GateLike84)
{
    auto a = Make(120.0f), b = Make(120.0f);
    a->NoteOn(0, 84, 1);
    b->NoteOn(0, 100, 1);
    EXPECT_EQ(a->left.period, b->left.period);
    EXPECT_EQ(Play(*a, 50000), Play(*b, 50000));
}

TEST(Gate, NoteOffPassesTheInput)
{
    auto gate = Make(120.0f);
    gate->NoteOn(0, 68, 100);
    Play(*gate, 15000);  // in the muted half
    gate->NoteOff(5, 12, 0);
    EXPECT_EQ(Play(*gate, 3, 0.5f), (std::vector<float>{0.5f, 0.5f, 0.5f}));
}

TEST(Gate, NoteOnRestartsTheCycle)
{
    auto gate = Make(120.0f);
    gate->NoteOn(0, 50, 100);
    Play(*gate, 12345);
    gate->NoteOn(0, 68, 100);
    ExpectBeat(Play(*gate, 22050));
}

TEST(Gate, UnplayableCyclesPassTheAudio)
{
    // A cycle of length 0 (a note at or below 36) or a tempo or rate of 0 or below: the gate
    // stops and the audio passes unchanged; no remainder by 0 is taken.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float tempo, rate;
        int note;
    };
    const Row rows[] = {{120, 44100, 36}, {120, 44100, 0}, {0, 44100, 68}, {-10, 44100, 68},
                        {120, 0, 68},     {120, -1, 68},   {nan, 44100, 68}, {120, 1e9f, 84}};
    for (const Row& row : rows) {
        auto gate = Make(row.tempo, row.rate);
        gate->NoteOn(0, row.note, 100);
        EXPECT_EQ(Play(*gate, 4, 0.25f), std::vector<float>(4, 0.25f)) << row.tempo << " " << row.rate << " " << row.note;
        // Also when a gate was running.
        auto running = Make(120.0f);
        running->NoteOn(0, 68, 100);
        Play(*running, 20000);
        running->SetTempo(row.tempo);
        running->SetSampleRate(row.rate);
        running->NoteOn(0, row.note, 100);
        EXPECT_EQ(Play(*running, 4, 0.25f), std::vector<float>(4, 0.25f));
    }
}

TEST(Gate, VeryFastCyclesStayInRange)
{
    // A step larger than the period (a cycle shorter than one sample) still wraps.
    auto gate = Make(100000.0f, 8000.0f);
    gate->NoteOn(0, 37, 100);
    for (float v : Play(*gate, 1000))
        ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
}

}  // namespace
