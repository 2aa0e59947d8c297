// TorvoVirusTi without MIDI ports: its answers to the framework, the notes and pitch bend it
// forwards, the parameter messages it sends, and what it makes of patches and parameter
// changes the synthesizer reports. Every message handed to Send is recorded; no port is open.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VirusTiTestSupport.h"

using namespace virusti_test;

namespace {

// The host comes before the plug-in that holds its address, so it is built first and destroyed
// last. Each test gets a new pair, with part 0 and all parameters at 0.
class VirusTi : public ::testing::Test {
protected:
    RecordingHost host;
    RecordingVirusTi plugin{&host};
};

TEST_F(VirusTi, AnswersToTheFramework)
{
    EXPECT_EQ(plugin.GetName(), "TorvoVirusTi");
    EXPECT_EQ(plugin.GetVendor(), "Torvo");
    char id[4];
    plugin.GetUniqueId(id);
    // The id is four raw bytes without a terminating zero, so it is compared as bytes and not as a
    // C string.
    EXPECT_EQ(Bytes(id, id + 4), (Bytes{0x40, 0x24, 0x7B, 0x5D}));
    int width = 0, height = 0;
    plugin.GetEditorSize(&width, &height);
    EXPECT_EQ(width, 430);
    EXPECT_EQ(height, 590);
    EXPECT_TRUE(plugin.HasEditor());
    EXPECT_TRUE(plugin.IsSynth());
    EXPECT_TRUE(plugin.UsesChunks());
    EXPECT_EQ(plugin.GetNumParameters(), 240);
    EXPECT_EQ(plugin.GetParameterName(8), "osc2_pulse_witdh");
    EXPECT_EQ(plugin.GetParameterName(239), "dist_tone");

    // The vector starts with content so that a call which clears or fills it before returning
    // false would be noticed.
    std::vector<uint8_t> message = {1, 2, 3};
    EXPECT_FALSE(plugin.ReadMessage(message));
    EXPECT_EQ(message, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(VirusTi, NewInstanceIsQuiet)
{
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(plugin.GetParameter(i), 0.0f) << i;
    EXPECT_FALSE(plugin.IsInputOpen());
    EXPECT_FALSE(plugin.IsOutputOpen());
    EXPECT_EQ(plugin.part.load(), 0);
    EXPECT_TRUE(plugin.patch.data.empty());
    EXPECT_EQ(plugin.patch.program, -1);
    EXPECT_TRUE(plugin.Sent().empty());
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(VirusTi, ProcessWritesSilenceOverTheFramesAskedFor)
{
    // The outputs start away from zero so that written and untouched frames can be told apart:
    // after a call for 5 frames, frames 0 to 4 are 0 and frames 5 to 7 keep 0.7 or -0.7. A call
    // for 0 frames writes nothing.
    std::vector<float> left(8, 0.7f), right(8, -0.7f), in(8, 0.3f);
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {left.data(), right.data()};
    plugin.Process(inputs, outputs, 0);
    EXPECT_EQ(left, std::vector<float>(8, 0.7f));
    plugin.Process(inputs, outputs, 5);
    EXPECT_EQ(left, (std::vector<float>{0, 0, 0, 0, 0, 0.7f, 0.7f, 0.7f}));
    EXPECT_EQ(right, (std::vector<float>{0, 0, 0, 0, 0, -0.7f, -0.7f, -0.7f}));
    EXPECT_EQ(in, std::vector<float>(8, 0.3f));
}

TEST_F(VirusTi, DisplayTexts)
{
    struct Case {
        float value;
        const char* text;
    };
    // The text has at most six significant digits, without trailing zeros, and turns to exponent
    // form for very small values: 10 / 127 = 0.07874016 becomes 0.0787402. Values outside 0 to 1
    // are shown as stored, not limited.
    const Case cases[] = {{0.0f, "0"},           {0.5f, "0.5"},        {1.0f, "1"},
                          {64.0f / 127, "0.503937"}, {10.0f / 127, "0.0787402"}, {0.00001f, "1e-05"},
                          {1.2f, "1.2"},         {-0.3f, "-0.3"},      {0.123456789f, "0.123457"}};
    for (const Case& c : cases) {
        // With both flags false the value is only stored: nothing goes to the synthesizer or the
        // host. Other tests use the same call to set a starting value quietly.
        plugin.SetParameterInternal(17, c.value, false, false);
        EXPECT_EQ(plugin.GetParameterDisplay(17), c.text) << c.value;
    }
}

TEST_F(VirusTi, NotesGoOutOnThePartsChannel)
{
    struct Case {
        int part;
        const char* call;
        int channel, note, velocity;
        Bytes expected;
    };
    // The low half of the status byte is the selected part, whatever channel the host gives: part
    // 2 sends 0x92 for channel 0 and for channel 9. A note off goes out with velocity 0 even when
    // the host gave 99.
    const Case cases[] = {
        {2, "on", 0, 60, 100, {0x92, 0x3C, 0x64}},
        {2, "on", 9, 60, 100, {0x92, 0x3C, 0x64}},
        {2, "off", 5, 60, 99, {0x82, 0x3C, 0x00}},
        {0, "on", 15, 127, 1, {0x90, 0x7F, 0x01}},
        {15, "off", 0, 0, 0, {0x8F, 0x00, 0x00}},
        // Above 127 the top bit goes.
        {3, "on", 0, 200, 300, {0x93, 200 & 0x7F, 300 & 0x7F}},
    };
    for (const Case& c : cases) {
        plugin.ClearSent();
        plugin.part.store(c.part);
        // The comparison needs a std::string on one side; two char pointers would be compared by
        // address.
        if (std::string(c.call) == "on")
            plugin.NoteOn(c.channel, c.note, c.velocity);
        else
            plugin.NoteOff(c.channel, c.note, c.velocity);
        EXPECT_EQ(Hex(plugin.Sent()), std::vector<std::string>{Hex(c.expected)})
            << c.call << " " << c.note << " on part " << c.part;
    }
}

// The framework forms the bend as (b - 8192) / 8192; every b comes back as the host sent it.
TEST_F(VirusTi, PitchBendGivesTheHostsDataBytesBack)
{
    plugin.part.store(4);
    // Dividing by 8192, a power of two, is exact in float for all of these values, so each b gives
    // its own bend and an error of a single step would show. The centre, b = 8192, arrives as 0.0.
    for (int b = 0; b < 16384; ++b) {
        plugin.ClearSent();
        plugin.PitchBend(7, static_cast<float>(b - 8192) / 8192.0f);
        const std::vector<Bytes> sent = plugin.Sent();
        ASSERT_EQ(sent.size(), 1u);
        // The low seven bits go first and the high seven second, so b = 8193 is sent as 01 40. The
        // channel 7 in the call has no effect; E4 comes from part 4.
        ASSERT_EQ(sent[0], (Bytes{0xE4, uint8_t(b & 0x7F), uint8_t(b >> 7)})) << "bend " << b;
    }
}

// Values the framework never forms still give a valid message: two 7-bit data bytes.
TEST_F(VirusTi, PitchBendOutsideItsRangeStaysInsideFourteenBits)
{
    struct Case {
        float value;
        Bytes expected;
    };
    // Scaled back, 2.0 would be 24576 and -3.0 would be -16384, both outside 0 to 16383, so they
    // end at the limits. Not a number has to be caught before the conversion, because turning it
    // into an integer is undefined in C++.
    const Case cases[] = {{2.0f, {0xE0, 0x7F, 0x7F}},
                          {-3.0f, {0xE0, 0x00, 0x00}},
                          {std::numeric_limits<float>::quiet_NaN(), {0xE0, 0x00, 0x00}},
                          {std::numeric_limits<float>::infinity(), {0xE0, 0x7F, 0x7F}}};
    for (const Case& c : cases) {
        plugin.ClearSent();
        plugin.PitchBend(0, c.value);
        EXPECT_EQ(Hex(plugin.Sent()), std::vector<std::string>{Hex(c.expected)}) << c.value;
    }
}

TEST(SevenBitValue, RoundsHalfUpAndLimits)
{
    struct Case {
        float x;
        int q;
    };
    // The value is multiplied by 127 and rounded: 0.5 gives 63.5 and so 64, 0.003 gives 0.381 and
    // so 0, 0.004 gives 0.508 and so 1. Infinities end at the limits and not a number counts as 0.
    const Case cases[] = {{0.0f, 0},        {0.5f, 64},       {1.0f, 127},       {0.501f, 64},
                          {0.51f, 65},      {1.2f, 127},      {-0.3f, 0},        {0.003f, 0},
                          {0.004f, 1},      {std::numeric_limits<float>::quiet_NaN(), 0},
                          {std::numeric_limits<float>::infinity(), 127}, {-std::numeric_limits<float>::infinity(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SevenBitValue(c.x), c.q) << c.x;
}

TEST(SevenBitValue, EveryReceivedByteComesBack)
{
    EXPECT_EQ(ReceivedByteValue(127), 1.0f);
    EXPECT_EQ(ReceivedByteValue(0), 0.0f);
    // If one byte came back changed, a value reported by the synthesizer would look like a new one
    // when the host writes it back, and would be sent out again.
    for (int b = 0; b < 128; ++b)
        EXPECT_EQ(SevenBitValue(ReceivedByteValue(b)), b) << b;
}

// SetParameter from the host: stored as given, sent only when the 7-bit value changes, in the
// message of the row's page, never reported back to the host.
TEST_F(VirusTi, HostChangesSendOnlyWhenTheSevenBitValueChanges)
{
    struct Case {
        const char* what;
        int index, part;
        float from, to;
        Bytes expected;  // empty: nothing sent
    };
    // The data bytes come from the row: row 1 is number 10 of page A, row 94 number 1 of page B,
    // row 239 number 74 of page C. Whether to send is decided on the rounded values: 0.5 and 0.501
    // both give 64, while 0.51 gives 65.
    const Case cases[] = {
        {"page A as control change", 1, 3, 0.0f, 1.0f, {0xB3, 0x0A, 0x7F}},
        {"page B as 71 SysEx", 94, 0, 0.0f, 0.5f, ParameterSysEx(0x71, 0, 1, 0x40)},
        {"page C as 6E SysEx", 239, 15, 0.0f, 1.0f, ParameterSysEx(0x6E, 15, 74, 0x7F)},
        {"same 7-bit value", 94, 0, 0.5f, 0.501f, {}},
        {"next 7-bit value", 94, 0, 0.5f, 0.51f, ParameterSysEx(0x71, 0, 1, 65)},
        {"above 1 sent as 127", 0, 0, 0.0f, 1.2f, {0xB0, 0x05, 0x7F}},
        {"below 0 sent as 0", 0, 0, 0.5f, -0.3f, {0xB0, 0x05, 0x00}},
        {"below 0 from 0 sends nothing", 0, 0, 0.0f, -0.3f, {}},
        {"not a number counts as 0", 202, 6, 0.5f, std::numeric_limits<float>::quiet_NaN(),
         ParameterSysEx(0x71, 6, 127, 0x00)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plugin.part.store(c.part);
        // The starting value is what the next change is compared with, so it has to be set before
        // SetParameter. It is set afresh in each case because rows 0 and 94 are used more than
        // once.
        plugin.SetParameterInternal(c.index, c.from, false, false);
        plugin.ClearSent();
        plugin.SetParameter(c.index, c.to);
        // Not a number is unequal even to itself, so an equality check would fail although the
        // value was stored as given.
        if (std::isnan(c.to))
            EXPECT_TRUE(std::isnan(plugin.GetParameter(c.index)));
        else
            EXPECT_EQ(plugin.GetParameter(c.index), c.to);
        // No message has to become an empty list. Wrapping the empty bytes would instead expect
        // one message of length zero.
        const std::vector<std::string> expected =
            c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{Hex(c.expected)};
        EXPECT_EQ(Hex(plugin.Sent()), expected);
    }
    EXPECT_TRUE(host.Calls().empty());
}

// A knob writes with sending and reporting: every step is reported, only 7-bit steps are sent.
TEST_F(VirusTi, KnobStepsAreAllReportedButSentOncePerSevenBitStep)
{
    // From the starting 0 the steps round to 64, 64, 64 and 65, so the first and the last are sent
    // and the two between are not.
    for (float v : {0.5f, 0.501f, 0.502f, 0.51f})
        plugin.SetParameterInternal(94, v, true, true);
    EXPECT_EQ(Hex(plugin.Sent()),
              (std::vector<std::string>{Hex(ParameterSysEx(0x71, 0, 1, 64)), Hex(ParameterSysEx(0x71, 0, 1, 65))}));
    const auto calls = host.Calls();
    ASSERT_EQ(calls.size(), 4u);
    // The second step sent nothing, yet the host is told its exact value and not the rounded one.
    EXPECT_EQ(calls[1].index, 94);
    EXPECT_EQ(calls[1].value, 0.501f);
}

TEST_F(VirusTi, AReceivedValueIsTheReferenceForTheNextChange)
{
    plugin.OnParameterChanged(0, 10, 64);  // panorama, row 1
    // The row already holds the value received for byte 64, so writing it back sends nothing, and
    // 64.4 still rounds to 64. Only 65, hex 41, differs from what the synthesizer has.
    plugin.SetParameter(1, ReceivedByteValue(64));
    plugin.SetParameter(1, 64.4f / 127);
    EXPECT_TRUE(plugin.Sent().empty());
    plugin.SetParameter(1, 65.0f / 127);
    EXPECT_EQ(Hex(plugin.Sent()), std::vector<std::string>{"B0 0A 41"});
}

TEST_F(VirusTi, IndexesOutsideTheTableAreIgnored)
{
    // The rows run from 0 to 239, so 240 and -1 are the nearest indexes outside. Even with sending
    // and reporting asked for, nothing leaves the plug-in, and reading gives 0 or an empty name.
    plugin.SetParameterInternal(240, 1.0f, true, true);
    plugin.SetParameterInternal(-1, 1.0f, true, true);
    EXPECT_TRUE(plugin.Sent().empty());
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_EQ(plugin.GetParameter(240), 0.0f);
    EXPECT_EQ(plugin.GetParameterName(-1), "");
}

// The offset of row i's value in a single dump.
size_t OffsetOf(int row) { return 9 + size_t(ParameterKey(virusParameters[row])); }

TEST_F(VirusTi, ADumpForTheSelectedPartSetsEveryParameterItHolds)
{
    struct Case {
        const char* what;
        int selected, dumpPart;
        size_t length;
    };
    // A dump of 200 bytes holds the rows whose offset is below 200 and leaves the later ones
    // alone. One for part 4 while part 3 is selected must change nothing at all.
    const Case cases[] = {{"complete dump", 3, 3, 524}, {"200 bytes", 3, 3, 200}, {"another part", 3, 4, 524}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHost caseHost;
        RecordingVirusTi p(&caseHost);
        p.part.store(c.selected);
        // No byte gives 0.25, as 0.25 * 127 is 31.75, so a row still at this value was surely not
        // set from the dump.
        for (int i = 0; i < 240; ++i)
            p.SetParameterInternal(i, 0.25f, false, false);
        const Bytes dump = MakeDump(c.dumpPart, "Received", 11, c.length);
        p.OnPatchReceived(c.dumpPart, PatchOf(dump));

        const bool forUs = c.dumpPart == c.selected;
        // A dump for another part isn't stored either, so the patch stays as empty as it was in
        // the new instance.
        EXPECT_EQ(p.patch.data, forUs ? dump : Bytes{});
        std::vector<int> reported;
        for (const auto& call : caseHost.Calls())
            reported.push_back(call.index);
        std::vector<int> expectedReports;
        for (int i = 0; i < 240; ++i) {
            // A row counts as present when its byte lies inside the dump. Row 202 has key 255 and
            // so offset 264: it is set from 524 bytes but not from 200.
            const bool present = forUs && OffsetOf(i) < dump.size();
            const float expected = present ? ReceivedByteValue(dump[OffsetOf(i)]) : 0.25f;
            ASSERT_EQ(p.GetParameter(i), expected) << "row " << i;
            if (present)
                expectedReports.push_back(i);
        }
        // Each row that was set is reported once and in row order, and the rows that were left
        // alone are not reported.
        EXPECT_EQ(reported, expectedReports);
        // Values taken from the synthesizer are not sent back to it, which could otherwise start
        // an endless exchange.
        EXPECT_TRUE(p.Sent().empty());
    }
}

TEST_F(VirusTi, CompleteDumpNamesThePatchAndFillsBothEnds)
{
    plugin.part.store(2);
    Bytes dump = MakeDump(2, "Pad");
    // Values start at byte 9 of the dump, so row 0 with key 5 is at 14 and row 239 with key 330 is
    // at 339.
    dump[14] = 127;  // portamento, row 0
    dump[339] = 0;   // dist_tone, row 239
    plugin.OnPatchReceived(2, PatchOf(dump));
    EXPECT_EQ(plugin.patch.GetName(), "Pad");
    EXPECT_EQ(plugin.patch.program, 2);
    EXPECT_EQ(plugin.GetParameter(0), 1.0f);
    EXPECT_EQ(plugin.GetParameter(239), 0.0f);
    // Row 239 was already 0 and is set to 0 again, yet the count is the full 240: a dump reports
    // the rows it sets without asking whether they changed.
    EXPECT_EQ(host.Calls().size(), 240u);
}

// What the synthesizer reports goes through the link's decoder as it arrives from the input.
TEST_F(VirusTi, ParameterReportsFromTheSynthesizer)
{
    struct Case {
        const char* what;
        Bytes received;
        int row;  // -1: no row, nothing changes
        float value;
    };
    // Part 0 is selected throughout, yet changes for channel 5 and for parts 3 and 15 are taken:
    // unlike a dump, a single change isn't matched with the selected part. Page A arrives either
    // as a control change or as 70 SysEx and leads to the same rows.
    const Case cases[] = {
        {"control change on another channel", {0xB5, 0x0A, 0x40}, 1, ReceivedByteValue(64)},
        {"page A SysEx", ParameterSysEx(0x70, 0, 5, 0x20), 0, ReceivedByteValue(0x20)},
        {"page B SysEx of another part", ParameterSysEx(0x71, 3, 1, 0x7F), 94, 1.0f},
        {"page C SysEx", ParameterSysEx(0x6E, 15, 74, 0x01), 239, ReceivedByteValue(1)},
        {"controller without a row", {0xB0, 0x01, 0x40}, -1, 0.0f},
        {"page B number without a row", ParameterSysEx(0x71, 0, 122, 0x40), -1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The plug-in is shared by all cases, so the earlier calls are removed to let the count
        // below belong to this message alone.
        host.Clear();
        plugin.OnMidiInput(0.0, &c.received);
        const auto calls = host.Calls();
        if (c.row < 0) {
            EXPECT_TRUE(calls.empty());
            // Without a row there is no parameter to read back, so the missing host call is the
            // whole check.
            continue;
        }
        EXPECT_EQ(plugin.GetParameter(c.row), c.value);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].index, c.row);
        EXPECT_EQ(calls[0].value, c.value);
    }
    EXPECT_TRUE(plugin.Sent().empty());
}

TEST_F(VirusTi, RequestAndUploadForTheSelectedPart)
{
    plugin.part.store(7);
    EXPECT_TRUE(plugin.RequestPatch());  // also with the output closed
    EXPECT_EQ(Hex(plugin.Sent()), std::vector<std::string>{"F0 00 20 33 01 10 30 00 07 F7"});

    plugin.ClearSent();
    // The refused upload must not leave a message behind: the list compared below holds only the
    // upload that succeeded.
    EXPECT_FALSE(plugin.SendPatch());  // empty patch
    plugin.patch = PatchOf(MakeDump(9, "Lead"));
    // The patch was made for part 9 but part 2 is selected, so the copy that is sent gets 2 in
    // byte 8.
    plugin.part.store(2);
    EXPECT_TRUE(plugin.SendPatch());
    Bytes expected = MakeDump(9, "Lead");
    expected[8] = 2;
    EXPECT_EQ(Hex(plugin.Sent()), std::vector<std::string>{Hex(expected)});
    EXPECT_EQ(plugin.patch.data[8], 9) << "the stored patch keeps its part byte";

    plugin.ClearSent();
    plugin.patch = VirusPatch();
    // Eight bytes end just before the part byte at index 8, so there is no place to write the part
    // and the upload is refused.
    plugin.patch.data = Bytes(8, 0xF0);
    EXPECT_FALSE(plugin.SendPatch());
    EXPECT_TRUE(plugin.Sent().empty());
}

}  // namespace
