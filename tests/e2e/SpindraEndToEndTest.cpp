// TorvoSpindra as a host sees it: loaded from build/vst through VSTPluginMain (the Windows
// build runs these on its DLL under Wine).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "DeliverablePaths.h"
#include "HeadlessHost.h"

using torvohost::LoadedPlugin;
using torvohost::MidiEvent;

namespace {

using Audio = std::vector<std::vector<float>>;

// Gives a freshly loaded instance, or null when loading fails. The failure is only an EXPECT here
// because ASSERT needs a void function, so a caller must ASSERT the pointer before using it.
std::unique_ptr<LoadedPlugin> LoadSpindra()
{
    std::string error;
    auto plugin = LoadedPlugin::Load(std::string(TORVO_VST_DIR) + "/TorvoSpindra" TORVO_PLUGIN_SUFFIX, &error);
    EXPECT_TRUE(plugin) << error;
    return plugin;
}

Audio Silence(size_t frames) { return Audio(2, std::vector<float>(frames, 0.0f)); }

// The fraction of a sample is cut off, not rounded: At(0.5, 44100) is 22050.
int32_t At(double seconds, float rate) { return int32_t(seconds * rate); }

void Append(Audio& to, const Audio& more)
{
    // The channel count is fixed at two, so both sides must hold at least two channels.
    for (size_t c = 0; c < 2; ++c)
        to[c].insert(to[c].end(), more[c].begin(), more[c].end());
}

// Chords, then a mono line with glide and bends, over a tempo-synced delay: the host changes
// parameters between its blocks, the notes fall anywhere inside them.
Audio RenderPhrase(LoadedPlugin& synth, int block)
{
    const float rate = 44100.0f;
    synth.SetHostTempo(112.0);
    synth.SetParameter(29, 0.62f);  // Delay.Clock 3/16
    synth.SetParameter(26, 0.3f);   // Delay.Send
    synth.SetParameter(3, 0.3f);    // Eg1.Decay
    synth.SetParameter(5, 0.05f);   // Eg1.Release
    synth.SetParameter(24, 0.6f);   // Flt1.Cut
    synth.SetParameter(25, 0.3f);   // Flt1.Res
    synth.SetParameter(21, 0.4f);   // Osc2.Vol
    synth.SetParameter(20, 0.5f);   // Osc2.Shape pulse
    synth.SetParameter(32, 0.48f);  // Lfo1.Clock 1/8
    synth.SetParameter(33, 0.2f);   // Lfo1.ToFilter
    // The list is not in time order. Note 57 of the first chord goes on at 0.0741 s and off at 0.5
    // s, and only then comes the entry for note 60, on at 0.078 s. The 0.013 * n / 10 term spreads
    // a chord by pitch, so its notes start at different samples.
    std::vector<MidiEvent> chords;
    const int progression[3][3] = {{57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    for (int c = 0; c < 3; ++c)
        for (int n : progression[c]) {
            chords.push_back(torvohost::NoteOn(At(0.61 * c + 0.013 * n / 10, rate), 0, n, 100));
            chords.push_back(torvohost::NoteOff(At(0.61 * c + 0.5, rate), 0, n));
        }
    // The 77 extra samples make 88277, a multiple of neither 512 nor 64, so neither block size
    // divides the render evenly.
    Audio out = synth.Render(Silence(size_t(At(2.0, rate)) + 77), block, chords);

    // Parameters change between two Render calls, never during one, so runs with different block
    // sizes see the change at the same sample, 88277.
    synth.SetParameter(1, 1.0f);    // Misc.Mono
    synth.SetParameter(48, 0.35f);  // Porta
    std::vector<MidiEvent> line;
    // A note starts every 0.27 s and lasts 0.4 s, so each overlaps the next by 0.13 s. The last
    // one is released at 1.75 s, inside the 2.2 s render.
    const int notes[6] = {45, 52, 57, 55, 52, 50};
    for (int i = 0; i < 6; ++i) {
        line.push_back(torvohost::NoteOn(At(0.27 * i, rate), 0, notes[i], 90));
        line.push_back(torvohost::NoteOff(At(0.27 * i + 0.4, rate), 0, notes[i]));  // legato overlaps
    }
    // 8192 is the centre of the 14-bit bend range, so 12000 bends up by 46 % of the upward travel.
    // The bend is back at the centre before the last note starts at 1.35 s.
    line.push_back(torvohost::PitchBend(At(0.9, rate), 0, 12000));
    line.push_back(torvohost::PitchBend(At(1.3, rate), 0, 8192));
    Append(out, synth.Render(Silence(size_t(At(2.2, rate)) + 5), block, line));
    Append(out, synth.Render(Silence(size_t(At(1.5, rate))), block));  // the echoes
    return out;
}

// Frequency from positive-going zero crossings, interpolated between samples.
double MeasureHertz(const std::vector<float>& s, size_t from, size_t to, float rate)
{
    // Negative means that no crossing has been found yet; real positions start at 0 or above.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            // The samples have opposite signs or the second is zero, so the divisor is above zero.
            // From -0.1 to 0.3 the crossing lies 0.1 / 0.4, a quarter of a sample, after i - 1.
            const double t = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    // n crossings enclose n - 1 periods: three crossings from 50 to 250 at 44100 Hz give 2 * 44100
    // / 200 = 441 Hz. With fewer than two there is no period to measure, and the 0 returned fails
    // the caller's comparison with 440.
    return crossings > 1 ? (crossings - 1) * double(rate) / (last - first) : 0.0;
}

TEST(SpindraEndToEnd, RecordAndIdentity)
{
    auto synth = LoadSpindra();
    ASSERT_TRUE(synth);
    AEffect* e = synth->Effect();
    const uint8_t id[4] = {0x40, 0x23, 0x72, 0x21};
    // The id is compared as it lies in memory, not as a number, so the order of the four bytes
    // matters: a little-endian machine reads them as 0x21722340.
    EXPECT_EQ(std::memcmp(&e->uniqueID, id, 4), 0);
    EXPECT_EQ(e->numParams, 49);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    // Equality, not a mask test: a flag too many fails as surely as one missing.
    EXPECT_EQ(e->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth);
    EXPECT_EQ(synth->EffectName(), "TorvoSpindra");
    EXPECT_EQ(synth->ProductString(), "TorvoSpindra");
    EXPECT_EQ(synth->VendorString(), "Torvo");
    EXPECT_TRUE(synth->WantsMidi());
    // Starts as null so that the ASSERT below stops the test before the size is read if the
    // plug-in leaves the pointer unset.
    ERect* rect = nullptr;
    EXPECT_EQ(synth->Dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 515);
    EXPECT_EQ(rect->bottom - rect->top, 480);
}

TEST(SpindraEndToEnd, FreshInstanceNamesAndDisplays)
{
    struct Row {
        const char* name;
        const char* display;
    };
    // A row's position is its parameter index, so a new row in the middle would shift every check
    // after it.
    const Row rows[49] = {
        {"Volume", "0.5"},          {"Misc.Mono", "no"},      {"Eg1.Attack", "0.001"},  {"Eg1.Decay", "0.0999"},
        {"Eg1.Sustain", "0.74"},    {"Eg1.Release", "0.001"}, {"Eg1.ToFlt", "0"},       {"Eg1.ToVol", "1"},
        {"Eg1.ToPitch", "0"},       {"Eg2.Attack", "0.001"},  {"Eg2.Decay", "0.0999"},  {"Eg2.Sustain", "0.74"},
        {"Eg2.Release", "0.001"},   {"Eg2.ToFlt", "0"},       {"Eg2.ToVol", "0"},       {"Eg2.ToPitch", "0"},
        {"Osc1.Shape", "saw"},      {"Osc1.Vol", "0.5"},      {"Osc1.PWidth", "0.5"},   {"Osc1.Detune", "0"},
        {"Osc2.Shape", "saw"},      {"Osc2.Vol", "0"},        {"Osc2.PWidth", "0.5"},   {"Osc2.Detune", "0.1"},
        {"Flt1.Cut", "1"},          {"Flt1.Res", "0"},        {"Delay.Send", "0.45"},   {"Delay.Time", "0"},
        {"Delay.Feedback", "44"},   {"Delay.Clock", "1/4"},   {"Lfo1.Shape", "sine"},   {"Lfo1.Rate", "0.1"},
        {"Lfo1.Clock", "off"},      {"Lfo1.ToFilter", "0"},   {"Lfo1.ToVol", "0"},      {"Lfo1.ToPitch", "0"},
        {"Vel.ToFilter", "0"},      {"Vel.ToVol", "0"},       {"Vel.ToPitch", "-6"},    {"Mod.ToFilter", "0"},
        {"Mod.ToVol", "0"},         {"Mod.ToPitch", "-6"},    {"Mod.ToPitch", "-6"},    {"Osc1.Pitch", "0"},
        {"Osc2.Pitch", "0"},        {"Flt2.Cut", "0"},        {"Flt2.Res", "0"},        {"Flt.Balance", "-1"},
        {"Porta", "10"},
    };
    auto synth = LoadSpindra();
    ASSERT_TRUE(synth);
    for (int i = 0; i < 49; ++i) {
        EXPECT_EQ(synth->ParameterName(i), rows[i].name) << i;
        EXPECT_EQ(synth->ParameterDisplay(i), rows[i].display) << i;
        EXPECT_EQ(synth->ParameterLabel(i), "unit") << i;
    }
    // The host sees values from 0 to 1 while the displays use each parameter's own scale: Porta
    // shows 10 at 1.0 and Flt.Balance shows -1 at 0.0. These two ends are exact in a float; 0.099
    // is not, hence the looser comparison.
    EXPECT_EQ(synth->GetParameter(48), 1.0f);
    EXPECT_EQ(synth->GetParameter(47), 0.0f);
    EXPECT_FLOAT_EQ(synth->GetParameter(3), 0.099f);
    // One past the last index has to give an empty name.
    EXPECT_EQ(synth->ParameterName(49), "");
}

TEST(SpindraEndToEnd, ChunkOf196BytesRoundTrips)
{
    auto synth = LoadSpindra();
    ASSERT_TRUE(synth);
    const auto fresh = synth->GetChunk();
    // 49 parameters of four bytes each. The size is asserted because word() indexes without a
    // check.
    ASSERT_EQ(fresh.size(), 196u);
    // Puts a word together from its lowest byte up, whatever the byte order of the machine: 00 00
    // 00 80 reads as 0x80000000.
    auto word = [](const std::vector<uint8_t>& c, int i) {
        return uint32_t(c[size_t(4 * i)]) | uint32_t(c[size_t(4 * i + 1)]) << 8 | uint32_t(c[size_t(4 * i + 2)]) << 16 |
               uint32_t(c[size_t(4 * i + 3)]) << 24;
    };
    // The range 0 to 1 is spread over 32 bits: half is 0x80000000, and 1 is held at 0xFFFFFFFF
    // because 2^32 would not fit.
    EXPECT_EQ(word(fresh, 0), 0x80000000u);   // Volume 0.5
    EXPECT_EQ(word(fresh, 1), 0u);            // Misc.Mono
    EXPECT_EQ(word(fresh, 48), 0xFFFFFFFFu);  // Porta at 1

    const std::pair<int, float> settings[] = {{0, 0.8f}, {1, 1.0f}, {16, 0.5f}, {24, 0.3125f}, {29, 0.9f},
                                              {30, 0.7f}, {43, 0.75f}, {48, 0.25f}, {47, 0.6f}, {2, 0.01f}};
    for (const auto& [index, value] : settings)
        synth->SetParameter(index, value);
    const auto saved = synth->GetChunk();
    ASSERT_EQ(saved.size(), 196u);

    // A second instance still at its defaults, so the changed values can only have come from the
    // chunk.
    auto restored = LoadSpindra();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->SetChunk(saved), 1);
    // All 49 are compared, so a chunk that disturbs a parameter left alone above is noticed too.
    for (int i = 0; i < 49; ++i) {
        EXPECT_EQ(restored->ParameterDisplay(i), synth->ParameterDisplay(i)) << i;
        EXPECT_NEAR(restored->GetParameter(i), synth->GetParameter(i), 1e-6) << i;
    }
    for (const auto& [index, value] : settings)
        EXPECT_NEAR(restored->GetParameter(index), value, 1e-6) << index;
    // Saved again, the state holds still (to the last bit of a float's precision).
    const auto again = restored->GetChunk();
    ASSERT_EQ(again.size(), 196u);
    // A float from 0.5 to 1 has steps of 2^-24, which is 256 in these 32-bit words, so 2048 allows
    // eight such steps.
    for (int i = 0; i < 49; ++i)
        EXPECT_NEAR(double(word(again, i)), double(word(saved, i)), 2048.0) << i;
    // The restored instance sounds as the saved one.
    const auto a = synth->Render(Silence(8192), 256, {torvohost::NoteOn(0, 0, 60, 100)});
    // Neither instance has rendered before this, so both start the note from a fresh state.
    const auto b = restored->Render(Silence(8192), 256, {torvohost::NoteOn(0, 0, 60, 100)});
    size_t same = 0;
    for (size_t i = 0; i < a[0].size(); ++i)
        same += std::fabs(a[0][i] - b[0][i]) < 1e-4f ? 1 : 0;
    // Settings that differ in the last bits may let a few samples drift apart. 99 % of 8192 is cut
    // to 8110, so at least 8111 samples must agree and up to 81 may not.
    EXPECT_GT(same, a[0].size() * 99 / 100);
}

TEST(SpindraEndToEnd, PhraseIsTheSameForEveryRunAndBlockSize)
{
    auto first = LoadSpindra();
    auto second = LoadSpindra();
    auto small = LoadSpindra();
    ASSERT_TRUE(first && second && small);
    const Audio a = RenderPhrase(*first, 512);
    const Audio b = RenderPhrase(*second, 512);
    const Audio c = RenderPhrase(*small, 64);
    // Checked before the comparisons, so a wrong length is reported as such and not as differing
    // sound.
    ASSERT_EQ(a[0].size(), c[0].size());
    EXPECT_EQ(a, b);
    // Exact equality between blocks of 64 and 512: an event moved to a block's edge, or anything
    // updated once per block, would show here.
    EXPECT_EQ(a, c);
    double energy = 0.0;
    for (size_t i = 0; i < a[0].size(); ++i) {
        // Both channels carry the same signal. ASSERT stops at the first bad sample; EXPECT could
        // print a message for each of the 251452.
        ASSERT_EQ(a[0][i], a[1][i]) << i;
        ASSERT_LT(std::fabs(a[0][i]), 1.0f) << i;
        energy += double(a[0][i]) * a[0][i];
    }
    EXPECT_GT(energy, 100.0);
    // The echoes keep sounding after the last note.
    double tail = 0.0;
    // Covers the half second that starts one second before the end. The last note is released 0.45
    // s before the final 1.5 s render begins, so this window opens 0.95 s after that release.
    for (size_t i = a[0].size() - 44100; i < a[0].size() - 22050; ++i)
        tail += double(a[0][i]) * a[0][i];
    EXPECT_GT(tail, 0.01);
}

TEST(SpindraEndToEnd, OscillatorsUseTheHostRateWhileEnvelopesAndLfoCountIn44100)
{
    for (float rate : {44100.0f, 48000.0f}) {
        // A held A4 on the sine: 440 Hz at either rate.
        auto pitch = LoadSpindra();
        ASSERT_TRUE(pitch);
        pitch->SetSampleRate(rate);
        pitch->SetParameter(16, 0.0f);  // Osc1.Shape sine
        pitch->SetParameter(26, 0.0f);  // Delay.Send
        const auto held = pitch->Render(Silence(size_t(rate * 1.5f)), 512, {torvohost::NoteOn(0, 0, 69, 100)});
        // The first 0.3 s are skipped to leave out the onset. An oscillator fixed to 44100 would
        // measure 440 * 48000 / 44100 = 478.9 Hz in the 48000 round.
        EXPECT_NEAR(MeasureHertz(held[0], size_t(rate * 0.3f), held[0].size(), rate), 440.0, 0.05) << rate;

        // An attack of 0.5 s takes 22050 samples at either rate (sustain 1: the level then holds).
        auto attack = LoadSpindra();
        ASSERT_TRUE(attack);
        attack->SetSampleRate(rate);
        attack->SetParameter(26, 0.0f);
        attack->SetParameter(16, 0.0f);
        // Turns seconds into the host's 0 to 1 on a scale from 0.001 s to 3 s: 0.499 / 2.999 is
        // about 0.166.
        attack->SetParameter(2, (0.5f - 0.001f) / (3.0f - 0.001f));  // Eg1.Attack 0.5 s
        attack->SetParameter(4, 1.0f);                                 // Eg1.Sustain
        const auto rise = attack->Render(Silence(44100), 512, {torvohost::NoteOn(0, 0, 69, 100)});
        float full = 0.0f;
        // The full level is taken from sample 30000 on, well after the ramp ends at 22050, over
        // many periods of the note.
        for (size_t i = 30000; i < rise[0].size(); ++i)
            full = std::max(full, std::fabs(rise[0][i]));
        size_t reached = 0;
        float peak = 0.0f;
        // The running peak is followed because the sine keeps swinging through zero. reached also
        // ends the loop: it stays 0 until the level is met, and a level never met fails the check
        // below.
        for (size_t i = 0; i < rise[0].size() && reached == 0; ++i) {
            peak = std::max(peak, std::fabs(rise[0][i]));
            if (peak >= 0.98f * full)
                reached = i;
        }
        // atan compresses the top a little: 98 % of the level comes a little before 98 % of the ramp.
        EXPECT_NEAR(double(reached), 0.975 * 22050.0, 22050.0 * 0.015) << rate;

        // A square LFO of 10 Hz on the pitch flips every 2205 samples at either rate.
        auto lfo = LoadSpindra();
        ASSERT_TRUE(lfo);
        lfo->SetSampleRate(rate);
        lfo->SetParameter(26, 0.0f);
        lfo->SetParameter(16, 0.0f);
        lfo->SetParameter(30, 1.0f);                             // Lfo1.Shape square
        // The same conversion on a scale from 0.1 Hz to 10 Hz; 10 Hz is the top, so the result is
        // 1.
        lfo->SetParameter(31, (10.0f - 0.1f) / (10.0f - 0.1f));  // Lfo1.Rate 10 Hz
        lfo->SetParameter(35, 1.0f);                             // Lfo1.ToPitch +6 semitones
        const auto wobble = lfo->Render(Silence(22050), 512, {torvohost::NoteOn(0, 0, 69, 100)});
        std::vector<double> flips;
        // Holds the position of the last rising zero crossing, whichever note was sounding;
        // negative until there is one.
        double lastHigh = -1.0;
        bool high = false;
        for (size_t i = 1; i < wobble[0].size(); ++i) {
            if (!(wobble[0][i - 1] < 0.0f && wobble[0][i] >= 0.0f))
                continue;
            if (lastHigh >= 0.0) {
                // A period shorter than that of 440 Hz, about 100 samples at 44100, counts as the
                // raised half of the LFO. high starts as false, so a short first period counts as
                // a change as well, unless it ends within the first 100 samples.
                const bool nowHigh = double(i) - lastHigh < rate / 440.0;
                if (nowHigh != high && i > 100)
                    flips.push_back(double(i));
                high = nowHigh;
            }
            lastHigh = double(i);
        }
        // Each flip shows at the next zero crossing, up to a period of the lower note late.
        ASSERT_GE(flips.size(), 6u) << rate;
        for (size_t i = 1; i < flips.size(); ++i)
            EXPECT_NEAR(flips[i] - flips[i - 1], 2205.0, 200.0) << rate;
        // The steps between add up to last minus first, so only the lateness of those two flips
        // remains and the tolerance can be tighter. This check tells the rates apart: an LFO
        // counting at 48000 would flip every 2400 samples, 195 off, which the 200 above lets
        // through.
        EXPECT_NEAR((flips.back() - flips.front()) / double(flips.size() - 1), 2205.0, 40.0) << rate;
    }
}

TEST(SpindraEndToEnd, HostileHostGetsFiniteSound)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        std::optional<double> tempo;
        float rate;
        float value;  // every parameter
    };
    // Each row joins a bad or extreme tempo, rate or parameter value with others, so one pass
    // covers several at once.
    const Row rows[] = {{0.0, 0.0f, 2.0f}, {std::nullopt, -48000.0f, -1.5f}, {-120.0, 44100.0f, inf},
                        {1e300, 96000.0f, std::nanf("")}, {120.0, 0.0f, 1e30f}};
    for (const Row& row : rows) {
        auto synth = LoadSpindra();
        ASSERT_TRUE(synth);
        synth->SetHostTempo(row.tempo);
        synth->SetSampleRate(row.rate);
        for (int i = 0; i < 49; ++i)
            synth->SetParameter(i, row.value);
        std::vector<MidiEvent> events;
        // Eighteen notes from 30 to 98, started 37 samples apart and all within the first two
        // blocks of 333.
        for (int n = 0; n < 18; ++n)
            events.push_back(torvohost::NoteOn(37 * n, 0, 30 + 4 * n, 100));
        // 0 is the lowest bend value, so the held notes are bent fully down.
        events.push_back(torvohost::PitchBend(900, 0, 0));
        // Releases every third note, six in all; the other twelve stay held to the end of the
        // render.
        for (int n = 0; n < 18; n += 3)
            events.push_back(torvohost::NoteOff(3000 + n, 0, 30 + 4 * n));
        const auto out = synth->Render(Silence(8192), 333, events);
        for (const auto& channel : out)
            for (float s : channel) {
                // Finiteness is asserted first so that a NaN or infinity is reported as that and
                // not as a level above 1.
                ASSERT_TRUE(std::isfinite(s));
                ASSERT_LE(std::fabs(s), 1.0f);
            }
        // A damaged chunk is applied as far as it goes; the instance keeps working.
        synth->SetChunk(std::vector<uint8_t>(37, 0xA5));
        // The 37 bytes are nine four-byte words and one byte over. Nothing is compared afterwards:
        // the step passes if the instance takes the chunk and still renders a note.
        synth->Render(Silence(1024), 100, {torvohost::NoteOn(0, 0, 60, 100)});
    }
}

}  // namespace
