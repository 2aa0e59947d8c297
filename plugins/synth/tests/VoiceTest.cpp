// One voice: when it sounds, how its pitch is put together at control updates, the glide,
// the filter crossfade and the amplitude.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Voice.h"

namespace {

// Turns semitones into the natural logarithm of a frequency ratio: exp(12 * kLn2Over12) is 2, an
// octave.
constexpr double kLn2Over12 = 0.057762265046662105;

// The settings a control update gives a voice with the plug-in's defaults, but a clean
// unfiltered saw on oscillator 0 only.
std::unique_ptr<Voice> MakeVoice(float porta = 10.0f)
{
    auto v = std::make_unique<Voice>();
    for (int i = 0; i < 2; ++i) {
        v->SetEnvelope(i, 0.001f, 0.099901f, 0.74f, 0.001f);
        v->SetOscShape(i, Osc::kSaw);
        v->SetPulseWidth(i, 0.5f);
        v->SetOscPitch(i, 0.0f);
        v->SetEnvToPitch(i, 0.0f);
        v->SetEnvToFilter(i, 0.0f);
    }
    v->SetFilterBalance(-1.0f);
    v->SetFilter(0, 100.0f, 0.0f);
    v->SetFilter(1, 0.0f, 0.0f);
    v->SetOscVolume(0, 0.5f);
    v->SetOscVolume(1, 0.0f);
    v->SetEnvToVolume(0, 1.0f);
    v->SetEnvToVolume(1, 0.0f);
    // The rate is the decay exponent per 32-sample control update. The default 10 gives about
    // 15.98, which leaves roughly a ten-millionth of a glide after one update; 1 gives about
    // 0.00197, slow enough to observe.
    v->SetPortamentoRate(float(std::exp(porta) * 32.0 / 44100.0));
    return v;
}

// Renders in control cells of 32 samples, with the update before each cell.
std::vector<float> Play(Voice& v, int samples, float lfoPitch = 0.0f)
{
    // An idle voice leaves the buffer untouched, so it has to start at zero for silence to read as
    // zero.
    std::vector<float> out(size_t(samples), 0.0f);
    // The last cell may be shorter: 1000 samples make 31 full cells and one of 8. Calling this
    // with 32 advances exactly one update.
    for (int done = 0; done < samples; done += 32) {
        v.UpdateModulation(lfoPitch);
        v.Render(out.data() + done, std::min(32, samples - done));
    }
    return out;
}

// The period is in samples. At 44100 Hz a 441 Hz note gives exactly 100, which is why the tests
// use that pitch.
double SawPeriod(const Voice& v, int k) { return v.GetOsc(k).Saw().Period(); }

TEST(Voice, IdleVoiceAddsNothingAndKeepsItsGlide)
{
    auto v = MakeVoice(1.0f);
    // A nonzero fill shows that an idle voice neither adds to the buffer nor clears it.
    std::vector<float> out(1000, 0.25f);
    v->UpdateModulation(0.0f);
    v->Render(out.data(), 1000);
    EXPECT_EQ(out, std::vector<float>(1000, 0.25f));
    EXPECT_FALSE(v->IsActive());

    v->NoteOn(441.0f, -12);
    EXPECT_TRUE(v->IsActive());
    Play(*v, 3200);
    v->NoteOff();
    int samples = 0;
    // The cap of one second turns a voice that never ends into a failure instead of a hang.
    while (v->IsActive() && samples < 44100) {
        Play(*v, 32);
        samples += 32;
    }
    ASSERT_FALSE(v->IsActive());
    const float glide = v->Glide();
    EXPECT_LT(glide, -1.0f);  // Porta 1 decays slowly
    // If idle updates still decayed the glide, these 100 would shrink it to about 82 percent, so
    // the exact comparison below would notice.
    for (int n = 0; n < 100; ++n)
        v->UpdateModulation(3.0f);
    EXPECT_EQ(v->Glide(), glide);
    std::fill(out.begin(), out.end(), 0.0f);
    v->Render(out.data(), 1000);
    EXPECT_EQ(out, std::vector<float>(1000, 0.0f));
}

TEST(Voice, PitchBendSnapsNearTheEnds)
{
    struct Row {
        float in, out;
    };
    // From 0.95 outwards the bend becomes a full one. The highest 14-bit bend is only 8191/8192,
    // so without the snap an upward bend would never quite reach 1.
    for (const Row& row : {Row{0.96f, 1.0f}, Row{-0.97f, -1.0f}, Row{0.5f, 0.5f}, Row{0.95f, 1.0f},
                           Row{-0.95f, -1.0f}, Row{0.9f, 0.9f}, Row{8191.0f / 8192.0f, 1.0f}, Row{-1.0f, -1.0f},
                           Row{0.0f, 0.0f}}) {
        Voice v;
        v.SetPitchBend(row.in);
        EXPECT_EQ(v.PitchBendValue(), row.out) << row.in;
    }
}

TEST(Voice, PitchReachesTheOscillatorsOnlyAtControlUpdates)
{
    struct Row {
        float oscPitch, bend, lfoPitch, envToPitch;
    };
    // The first six rows exercise one pitch source at a time, the last one all of them together.
    const Row rows[] = {{12, 0, 0, 0}, {-7.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, -0.5f, 0, 0},
                        {0, 0, 1, 0}, {0, 0, 0, 12},    {3, 0.25f, -2, -6}};
    for (const Row& row : rows) {
        auto v = MakeVoice();
        v->SetOscPitch(0, row.oscPitch);
        v->SetOscPitch(1, row.oscPitch + 0.5f);
        v->SetPitchBend(row.bend);
        v->SetEnvToPitch(0, row.envToPitch);
        v->NoteOn(441.0f, 0);
        // Until the next update the oscillators play the bare note.
        EXPECT_EQ(SawPeriod(*v, 0), 100.0);
        // More than six control cells pass without an update, which shows that rendering alone
        // does not apply pitch changes.
        std::vector<float> out(200, 0.0f);
        v->Render(out.data(), 200);
        EXPECT_EQ(SawPeriod(*v, 0), 100.0);
        // Read after rendering and before the update, so the expected sum uses the envelope value
        // that the update sees.
        const float e0 = v->Env(0).GetValue();
        v->UpdateModulation(row.lfoPitch);
        // Full bend is two semitones: a bend of 1 alone shortens the period from 100 to about
        // 89.09. The last row adds up to 3 + 0.5 - 2 - 6 * e0.
        const double semitones = row.oscPitch + 2.0 * row.bend + row.lfoPitch + e0 * row.envToPitch;
        EXPECT_NEAR(SawPeriod(*v, 0), 100.0 / std::exp(semitones * kLn2Over12), 1e-3) << row.oscPitch;
        EXPECT_NEAR(SawPeriod(*v, 1), 100.0 / std::exp((semitones + 0.5) * kLn2Over12), 1e-3) << row.oscPitch;
    }
}

TEST(Voice, GlideStartsAwayFromTheNoteAndDecaysPerUpdate)
{
    auto v = MakeVoice();
    v->SetPortamentoRate(0.1f);
    v->NoteOn(441.0f, -12);
    EXPECT_EQ(v->Glide(), -12.0f);
    // An update applies the current glide first and decays it afterwards: this one plays the full
    // -12, then leaves about -10.86.
    v->UpdateModulation(0.0f);
    EXPECT_NEAR(SawPeriod(*v, 0), 200.0, 1e-3);  // an octave below
    float expected = -12.0f;
    for (int k = 1; k <= 50; ++k) {
        expected *= std::exp(-0.1f);
        ASSERT_FLOAT_EQ(v->Glide(), expected) << k;
        v->UpdateModulation(0.0f);
    }
    // The last update in the loop used the glide left by 50 decays, -12 * exp(-5) or about -0.081,
    // so the period is still near 100.47.
    EXPECT_NEAR(SawPeriod(*v, 0), 100.0 / std::exp(expected * kLn2Over12), 1e-3);

    auto plain = MakeVoice();
    plain->NoteOn(441.0f, 0);
    plain->UpdateModulation(0.0f);
    EXPECT_NEAR(SawPeriod(*plain, 0), 100.0, 1e-4);

    // A sounding voice starts from where its pitch stands, whatever glideStart says.
    auto sounding = MakeVoice();
    // A rate of 0 holds the glide, so the voice stays at 220.5 Hz until it is retriggered.
    sounding->SetPortamentoRate(0.0f);
    sounding->NoteOn(441.0f, -12);
    sounding->UpdateModulation(0.0f);
    sounding->NoteOn(882.0f, 5);
    // From 220.5 Hz to 882 Hz is two octaves, hence -24; the 5 passed to NoteOn is ignored.
    EXPECT_NEAR(sounding->Glide(), -24.0f, 1e-4);
    sounding->UpdateModulation(0.0f);
    EXPECT_NEAR(SawPeriod(*sounding, 0), 200.0, 1e-2);
    // The stored logarithm is that of the target note, without the glide.
    EXPECT_FLOAT_EQ(sounding->LogFrequency(), std::log(882.0f));
}

TEST(Voice, FilterBalanceCrossfadesTheTwoFilters)
{
    // Each call builds a new voice, so the runs start from the same state and can be compared
    // sample by sample.
    auto make = [](float balance, float cut0, float cut1) {
        auto v = MakeVoice();
        v->SetFilterBalance(balance);
        v->SetFilter(0, cut0, 10.0f);
        v->SetFilter(1, cut1, 30.0f);
        v->NoteOn(300.0f, 0);
        return Play(*v, 4000);
    };
    // -1: only filter 0 is heard, +1: only filter 1.
    EXPECT_EQ(make(-1.0f, 90.0f, 20.0f), make(-1.0f, 90.0f, 70.0f));
    const auto plus = make(1.0f, 90.0f, 20.0f), plusOther0 = make(1.0f, 40.0f, 20.0f);
    for (size_t i = 0; i < plus.size(); ++i)
        ASSERT_NEAR(plus[i], plusOther0[i], 1e-6) << i;  // y0 + (y1 - y0) is y1 to rounding
    const auto only0 = make(-1.0f, 90.0f, 20.0f);
    const auto only1 = make(1.0f, 90.0f, 20.0f);
    const auto both = make(0.0f, 90.0f, 20.0f);
    // Without a real difference between the filters, the averaging check below would prove
    // nothing.
    EXPECT_NE(only0, only1);
    for (size_t i = 0; i < both.size(); ++i)
        ASSERT_NEAR(both[i], 0.5f * (only0[i] + only1[i]), 1e-6) << i;
}

TEST(Voice, AmplitudeFollowsTheEnvelopesAndTheirSigns)
{
    auto up = MakeVoice();
    auto down = MakeVoice();
    down->SetEnvToVolume(0, -1.0f);
    up->NoteOn(220.0f, 0);
    down->NoteOn(220.0f, 0);
    const auto a = Play(*up, 3000);
    const auto b = Play(*down, 3000);
    double energy = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Exact equality holds because the sign may only negate the output, not alter the envelope
        // or the waveform.
        ASSERT_EQ(a[i], -b[i]) << i;
        energy += double(a[i]) * a[i];
    }
    // Rules out two silent voices, which would pass the comparison above.
    EXPECT_GT(energy, 10.0);

    // No envelope to volume, no sound, though the voice is busy.
    auto mute = MakeVoice();
    // Activity depends on the envelopes, not on loudness, so a muted voice still counts as busy.
    mute->SetEnvToVolume(0, 0.0f);
    mute->NoteOn(220.0f, 0);
    EXPECT_EQ(Play(*mute, 3000), std::vector<float>(3000, 0.0f));
    EXPECT_TRUE(mute->IsActive());
}

TEST(Voice, LongSecondReleaseKeepsTheVoiceBusy)
{
    auto v = MakeVoice();
    // Only the release of envelope 1 is long; its pitch, filter and volume amounts all stay 0.
    v->SetEnvelope(1, 0.001f, 0.099901f, 0.74f, 5.0f);
    v->NoteOn(440.0f, 0);
    Play(*v, 8800);
    v->NoteOff();
    int samples = 0;
    bool silent = true;
    while (v->IsActive() && samples < 300000) {
        const auto out = Play(*v, 32);
        // The first tenth of a second is left out so that envelope 0's short release can fade.
        if (samples > 4410)
            for (float s : out)
                silent = silent && std::fabs(s) < 1e-6f;
        samples += 32;
    }
    EXPECT_TRUE(silent);  // envelope 2 drives nothing
    // Five seconds of samples at 44100 Hz, to the rounding of the float stage position.
    EXPECT_NEAR(samples, 220500, 220500 * 0.005);
}

}  // namespace
