// The three effects as a host sees them: loaded from build/vst through VSTPluginMain (the
// Windows build runs these on its DLLs under Wine).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "DeliverablePaths.h"
#include "HeadlessHost.h"

using torvohost::LoadedPlugin;

namespace {

// Each test loads its own plug-in instances, so no note, tempo or parameter carries over from one
// test to the next. The record and identity tests read what a plug-in reports about itself; the
// others render known signals and compare the output with values worked out in the test. Settings
// such as the tempo go in before the render that depends on them. Later renders on one instance
// continue from the state the earlier ones left, which the gate test relies on.
std::unique_ptr<LoadedPlugin> LoadDeliverable(const std::string& name)
{
    std::string error;
    auto plugin = LoadedPlugin::Load(std::string(TORVO_VST_DIR) + "/" + name + TORVO_PLUGIN_SUFFIX, &error);
    // ASSERT_TRUE would not compile here, since it returns nothing from a function that must
    // return a value. A failed load is recorded, and callers assert on the pointer before using
    // it.
    EXPECT_TRUE(plugin) << error;
    return plugin;
}

// Two channels with identical content, matching the two inputs of every effect here.
std::vector<std::vector<float>> Constant(size_t frames, float value)
{
    return std::vector<std::vector<float>>(2, std::vector<float>(frames, value));
}

TEST(EffectsEndToEnd, RecordFieldsNamesAndVendor)
{
    struct Row {
        const char* name;
        uint8_t id[4];
        int32_t params;
    };
    const Row rows[] = {{"TorvoCrusher", {0x40, 0x5F, 0x72, 0x55}, 5},
                        {"TorvoTrigger", {0x40, 0x2D, 0x46, 0x24}, 0},
                        {"TorvoGate", {0x40, 0x62, 0x38, 0x5E}, 0}};
    for (const Row& row : rows) {
        auto plugin = LoadDeliverable(row.name);
        ASSERT_TRUE(plugin);
        AEffect* e = plugin->Effect();
        const uint8_t magic[4] = {0x50, 0x74, 0x73, 0x56};
        // The magic and the id are compared as bytes in memory, so a swapped byte order fails too.
        EXPECT_EQ(std::memcmp(&e->magic, magic, 4), 0);
        EXPECT_EQ(std::memcmp(&e->uniqueID, row.id, 4), 0) << row.name;
        EXPECT_EQ(e->numPrograms, 1);
        EXPECT_EQ(e->numParams, row.params);
        EXPECT_EQ(e->numInputs, 2);
        EXPECT_EQ(e->numOutputs, 2);
        EXPECT_EQ(e->flags, 0x30) << row.name;  // replacing and chunks; no editor, not a synth
        EXPECT_EQ(e->ioRatio, 1.0f);
        EXPECT_EQ(e->initialDelay, 0);
        EXPECT_EQ(plugin->EffectName(), row.name);
        EXPECT_EQ(plugin->ProductString(), row.name);
        EXPECT_EQ(plugin->VendorString(), "Torvo");
        EXPECT_TRUE(plugin->WantsMidi());
        // Starts as a non-null dummy, so the null check below proves that the plug-in wrote to it
        // and did not just leave it alone.
        ERect* rect = reinterpret_cast<ERect*>(0x1);
        EXPECT_EQ(plugin->Dispatch(effEditGetRect, 0, 0, &rect), 0);
        EXPECT_EQ(rect, nullptr);
        EXPECT_EQ(plugin->Dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent")), 1);
    }
}

TEST(EffectsEndToEnd, CrusherParametersAndDefaultChunk)
{
    auto crusher = LoadDeliverable("TorvoCrusher");
    ASSERT_TRUE(crusher);
    const char* names[] = {"Clip", "Quant", "Rate", "PostFilt", "Non-Lin"};
    const char* displays[] = {"-0\n", "1\n", "0.5\n", "0.9\n", "0.58\n"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(crusher->ParameterName(i), names[i]);
        EXPECT_EQ(crusher->ParameterDisplay(i), displays[i]);
        EXPECT_EQ(crusher->ParameterLabel(i), "unit");
    }
    // One past the last index gives an empty name.
    EXPECT_EQ(crusher->ParameterName(5), "");
    EXPECT_EQ(crusher->GetChunk(), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                         0xFF, 0xFF, 0x00, 0x66, 0x66, 0xE6, 0x00, 0xE1, 0x7A, 0x94}));
    // A saved state restores into a fresh instance.
    crusher->SetParameter(0, 0.5f);
    crusher->SetParameter(2, 0.0f);
    const auto saved = crusher->GetChunk();
    auto fresh = LoadDeliverable("TorvoCrusher");
    ASSERT_TRUE(fresh);
    // The displays show that the restored values took effect, and the equal chunk shows that
    // saving again loses nothing.
    EXPECT_EQ(fresh->SetChunk(saved), 1);
    EXPECT_EQ(fresh->ParameterDisplay(0), "-15\n");
    EXPECT_EQ(fresh->ParameterDisplay(2), "0.235\n");
    EXPECT_EQ(fresh->GetChunk(), saved);

    // No parameters means an empty chunk, although these two set the chunk flag as well.
    for (const char* name : {"TorvoTrigger", "TorvoGate"}) {
        auto plugin = LoadDeliverable(name);
        ASSERT_TRUE(plugin);
        EXPECT_TRUE(plugin->GetChunk().empty()) << name;
    }
}

TEST(EffectsEndToEnd, CrusherSettlesForAConstantInput)
{
    auto crusher = LoadDeliverable("TorvoCrusher");
    ASSERT_TRUE(crusher);
    const auto out = crusher->Render(Constant(8192, 0.5f), 512);
    // About -0.519: the input's sign is inverted. Only the last sample counts, because the output
    // needs time to settle.
    EXPECT_NEAR(out[0].back(), -std::pow(0.5, std::pow(10.0, -0.024)), 1e-4);
    EXPECT_EQ(out[0], out[1]);
}

TEST(EffectsEndToEnd, TriggerSliceLengthsAndRampRepeat)
{
    // At 120 BPM and 44100 Hz: note 37 records 691 samples, note 68 22052, note 30 2.
    struct Row {
        int note;
        size_t length;
    };
    // A beat is 22050 samples here, so note 100's 33077 is one and a half beats plus 2, as note
    // 68's 22052 is one beat plus 2.
    for (const Row& row : {Row{37, 691}, Row{68, 22052}, Row{30, 2}, Row{100, 33077}}) {
        auto trigger = LoadDeliverable("TorvoTrigger");
        ASSERT_TRUE(trigger);
        trigger->SetHostTempo(120.0);
        // The slice passes through once while it is recorded, then repeats twice in full, with 50
        // more samples to check the next wrap.
        const size_t start = 100, frames = start + 3 * row.length + 50;
        std::vector<std::vector<float>> ramp(2, std::vector<float>(frames));
        for (size_t i = 0; i < frames; ++i) {
            // Every sample differs and none is zero, so a wrong output value tells which input
            // sample it came from. The negated right channel exposes swapped channels. Values stay
            // below 100000, which a float holds exactly.
            ramp[0][i] = float(i + 1);
            ramp[1][i] = -float(i + 1);
        }
        const auto out = trigger->Render(ramp, 256, {torvohost::NoteOn(int32_t(start), 0, row.note, 100)});
        for (size_t i = 0; i < frames; ++i) {
            // With length 691, sample 790 is still its own source and sample 791 goes back to
            // sample 100.
            const size_t source = i < start ? i : start + (i - start) % row.length;
            ASSERT_EQ(out[0][i], ramp[0][source]) << "note " << row.note << " sample " << i;
            ASSERT_EQ(out[1][i], ramp[1][source]) << "note " << row.note << " sample " << i;
        }
    }
}

TEST(EffectsEndToEnd, GatePatternAt120AndAfterAnHour)
{
    auto gate = LoadDeliverable("TorvoGate");
    ASSERT_TRUE(gate);
    gate->SetHostTempo(120.0);
    // One beat at 120 BPM: open for 11025 samples after a ten-sample fade-in, then closed. The
    // closed half starts with its own ramp from 0 to 0.9 and is silent from sample 11035.
    std::vector<float> beat(22050, 0.0f);
    for (size_t i = 0; i < 11025; ++i)
        beat[i] = i < 10 ? float(i) / 10.0f : 1.0f;
    for (size_t i = 11025; i < 11035; ++i)
        beat[i] = float(i - 11025) / 10.0f;

    // A failed ASSERT leaves only this lambda, so the test goes on to its later steps.
    auto check = [&](const std::vector<std::vector<float>>& out, const char* when) {
        for (size_t i = 0; i < beat.size(); ++i) {
            ASSERT_NEAR(out[0][i], beat[i], 1e-6) << when << " sample " << i;
            ASSERT_NEAR(out[1][i], beat[i], 1e-6) << when << " sample " << i;
        }
    };
    check(gate->Render(Constant(22050, 1.0f), 512, {torvohost::NoteOn(0, 0, 68, 100)}), "first beat");
    // An hour of gating in the host's largest blocks, then the same beat again.
    const size_t hour = size_t(3600) * 44100 - 22050;
    // ProcessBlock reuses these buffers; Render would need the whole hour in memory.
    std::vector<float> silence(8192, 0.0f), out0(8192), out1(8192);
    float* ins[2] = {silence.data(), silence.data()};
    float* outs[2] = {out0.data(), out1.data()};
    for (size_t done = 0; done < hour; done += 8192) {
        // The last block holds only the remaining 1566 frames. The total is exactly 7199 beats, so
        // the next render starts on a beat.
        const int frames = int(std::min<size_t>(8192, hour - done));
        gate->ProcessBlock(ins, outs, frames);
    }
    // No note-on here: the note from the first render is still held.
    check(gate->Render(Constant(22050, 1.0f), 1024), "after an hour");
    // A note-off passes the input again at its offset.
    const auto passed = gate->Render(Constant(64, 0.5f), 64, {torvohost::NoteOff(10, 0, 68)});
    EXPECT_EQ(passed[0][10], 0.5f);
    EXPECT_EQ(passed[1][63], 0.5f);
}

TEST(EffectsEndToEnd, HostWithoutTempoOrSampleRate)
{
    // Some hosts answer the time request with nothing, or send a sample rate of 0.
    for (const char* name : {"TorvoTrigger", "TorvoGate", "TorvoCrusher"}) {
        auto plugin = LoadDeliverable(name);
        ASSERT_TRUE(plugin);
        plugin->SetHostTempo(0.0);
        plugin->SetSampleRate(0.0f);
        const auto out = plugin->Render(Constant(4096, 0.25f), 333,
                                        {torvohost::NoteOn(5, 0, 68, 100), torvohost::NoteOn(900, 0, 30, 100)});
        // Dividing by a zero tempo or rate would surface here as infinity or NaN.
        for (const auto& channel : out)
            for (float v : channel)
                ASSERT_TRUE(std::isfinite(v)) << name;
        plugin->SetHostTempo(std::nullopt);
        // The sample rate is still 0, and this render only has to finish; its output is not
        // checked.
        plugin->Render(Constant(4096, 0.25f), 64, {torvohost::NoteOn(5, 0, 50, 100)});
    }
}

TEST(EffectsEndToEnd, IdentityListsWhatAHostSees)
{
    auto crusher = LoadDeliverable("TorvoCrusher");
    ASSERT_TRUE(crusher);
    const std::string identity = crusher->Identity();
    // Looks for single lines, so other text in the identity may change. The display's own line
    // break, seen in the parameter test, does not appear in the Rate line.
    for (const char* line : {"name: TorvoCrusher\n", "vendor: Torvo\n", "unique id: 40 5F 72 55\n",
                             "flags: 0x30 replacing chunks\n", "parameters: 5\n", "  2 Rate = 0.5 [unit] (1)\n"})
        EXPECT_NE(identity.find(line), std::string::npos) << line << " in\n" << identity;
}

}  // namespace
