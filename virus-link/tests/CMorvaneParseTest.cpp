// The decoder: what each byte stream reports, however it is cut into deliveries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CMorvane.h"
#include "RecordingSink.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Feeds byte streams to a CMorvane and compares what arrives at a RecordingSink with expected
// reports. The table test goes through ParseCut, which gives each run a fresh link and gathers the
// results here, so that a stream delivered whole can be compared with the same stream cut in
// pieces. The other tests drive one link by hand and also read its parseState and buffers between
// calls. They show the path of a message: collected from F0 across deliveries, decoded at F7, or
// skipped to its F7 when it outgrows the bound.
struct Reports {
    std::vector<ParameterReport> parameters;
    std::vector<int> patchParts;
    std::vector<Bytes> patchBytes;
};

// Feeds `bytes` in deliveries cut at `cuts` (ascending offsets).
Reports ParseCut(const Bytes& bytes, const std::vector<size_t>& cuts = {})
{
    // A new sink and link for each call, so no half-collected message from one cutting can leak
    // into the next.
    RecordingSink sink;
    CMorvane link(&sink);
    size_t from = 0;
    for (size_t cut : cuts) {
        link.Parse(bytes.data() + from, static_cast<int>(cut - from));
        from = cut;
    }
    // The last delivery runs from the final cut to the end. Without cuts it is the whole stream,
    // and with a cut at the very end it has length 0, which Parse must take as nothing.
    link.Parse(bytes.data() + from, static_cast<int>(bytes.size() - from));
    // PatchReport has no equality operator, so its dumps are split into parts and bytes that
    // EXPECT_EQ can compare and print.
    Reports reports{sink.parameters, {}, {}};
    for (const auto& p : sink.patches) {
        reports.patchParts.push_back(p.part);
        reports.patchBytes.push_back(p.patch.data);
    }
    return reports;
}

void ExpectSame(const Reports& actual, const Reports& expected, const std::string& where)
{
    EXPECT_EQ(actual.parameters, expected.parameters) << where;
    EXPECT_EQ(actual.patchParts, expected.patchParts) << where;
    EXPECT_EQ(actual.patchBytes, expected.patchBytes) << where;
}

// One stream with its expected reports. Both lists empty means that the stream must pass without a
// report, not that the case is unchecked.
struct StreamCase {
    const char* what;
    Bytes bytes;
    std::vector<ParameterReport> parameters;
    std::vector<int> patchParts;  // the dumps reported are the whole messages of type 10
};

// The six bytes that must open a message before it is decoded; the type byte follows at index 6. H
// has to stay above kStreams, because objects of one file are initialized in the order of their
// definition and the table copies H while it is built.
const Bytes H = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10};

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// In a parameter change the type is byte 6, the part byte 7, the number byte 8 and the value byte
// 9. Type 70 passes the number as it is, 71 adds 128 and 6E adds 256: 71 03 05 40 reports part 3,
// parameter 5 + 128 = 133, value 64. A control change reports its channel as the part, so B2 07 64
// gives 2, 7, 100.
const std::vector<StreamCase> kStreams = {
    {"page-A change", Cat({H, {0x70, 0x03, 0x05, 0x40, 0xF7}}), {{3, 5, 64}}, {}},
    {"page-B change", Cat({H, {0x71, 0x03, 0x05, 0x40, 0xF7}}), {{3, 133, 64}}, {}},
    {"page-C change", Cat({H, {0x6E, 0x03, 0x05, 0x40, 0xF7}}), {{3, 261, 64}}, {}},
    {"highest numbers of page C", Cat({H, {0x6E, 0x0F, 0x7F, 0x7F, 0xF7}}), {{15, 383, 127}}, {}},
    {"control change", {0xB2, 0x07, 0x64}, {{2, 7, 100}}, {}},
    {"no running status after a control change", {0xB2, 0x07, 0x64, 0x07, 0x50}, {{2, 7, 100}}, {}},
    {"control change on channel 16", {0xBF, 0x00, 0x7F}, {{15, 0, 127}}, {}},
    // Whatever follows the status byte is taken as data, status bytes included.
    {"control change takes any byte", {0xB0, 0xF0, 0x90, 0xF7}, {{0, 240, 144}}, {}},
    {"note on", {0x90, 0x3C, 0x64}, {}, {}},
    {"program change and pitch bend", {0xC0, 0x05, 0xE0, 0x00, 0x40}, {}, {}},
    {"F7 alone", {0xF7}, {}, {}},
    {"data bytes before the first status byte", Cat({{0x07, 0x50, 0x33}, H, {0x70, 0x01, 0x02, 0x03, 0xF7}}),
     {{1, 2, 3}}, {}},
    {"other device byte", {0xF0, 0x00, 0x20, 0x33, 0x01, 0x11, 0x70, 0x03, 0x05, 0x40, 0xF7}, {}, {}},
    {"other manufacturer", {0xF0, 0x00, 0x20, 0x34, 0x01, 0x10, 0x70, 0x03, 0x05, 0x40, 0xF7}, {}, {}},
    {"universal SysEx", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, {}, {}},
    {"header only", Cat({H, {0xF7}}), {}, {}},
    {"dump too short for its part byte", Cat({H, {0x10, 0xF7}}), {}, {}},
    {"parameter change too short", Cat({H, {0x70, 0xF7}}), {}, {}},
    {"parameter change without value", Cat({H, {0x71, 0x03, 0xF7}}), {}, {}},
    // Ten bytes are enough: the F7 in the value's place is passed on as it came.
    {"parameter change of ten bytes", Cat({H, {0x70, 0x03, 0x05, 0xF7}}), {{3, 5, 0xF7}}, {}},
    {"sequencer mode and single request are not decoded",
     Cat({H, {0x73, 0x00, 0x7A, 0x01, 0xF7}, H, {0x30, 0x00, 0x05, 0xF7}}), {}, {}},
    {"unknown type", Cat({H, {0x72, 0x03, 0x05, 0x40, 0xF7}}), {}, {}},
    // A second F0 does not restart the message: the header no longer matches.
    {"second F0 inside a message", Cat({{0xF0}, H, {0x70, 0x03, 0x05, 0x40, 0xF7}}), {}, {}},
    // Real-time bytes are collected too and shift the message's bytes.
    {"clock byte inside a message", Cat({H, {0x71, 0x03, 0x05, 0xF8, 0x40, 0xF7}}), {{3, 133, 0xF8}}, {}},
    {"shortest dump", Cat({H, {0x10, 0x00, 0x05, 0xF7}}), {}, {5}},
    {"a control change in the middle of a SysEx message is part of it",
     Cat({H, {0x70, 0xB1, 0x05, 0x40, 0xF7}}), {{0xB1, 5, 64}}, {}},
    {"messages back to back",
     Cat({{0xB1, 0x10, 0x20}, H, {0x71, 0x02, 0x03, 0x04, 0xF7}, {0x90, 0x3C, 0x00}, {0xB3, 0x01, 0x02}}),
     {{1, 16, 32}, {2, 131, 4}, {3, 1, 2}}, {}},
};

// The whole delivery is checked against the table first, and the cut deliveries are then checked
// against the whole one. A failure therefore tells whether the decoding or the collecting across
// deliveries is at fault.
TEST(CMorvaneParse, StreamsWholeAndCutAnywhere)
{
    for (const auto& c : kStreams) {
        const Reports whole = ParseCut(c.bytes);
        EXPECT_EQ(whole.parameters, c.parameters) << c.what;
        EXPECT_EQ(whole.patchParts, c.patchParts) << c.what;
        // This holds only because a case that reports a dump consists of that dump alone. A dump
        // mixed with other messages would need its own expected bytes.
        for (const auto& dump : whole.patchBytes)
            EXPECT_EQ(dump, c.bytes) << c.what << ": a dump is reported with all its bytes";
        // Both ends are included: cut 0 makes the first delivery empty, and a cut at the size
        // makes the last one empty.
        for (size_t cut = 0; cut <= c.bytes.size(); ++cut)
            ExpectSame(ParseCut(c.bytes, {cut}), whole, std::string(c.what) + ", cut at " + std::to_string(cut));
        // Starts at 1 because a cut at 0 would only add an empty delivery: a stream of n bytes
        // gets n - 1 cuts and so n deliveries of one byte.
        std::vector<size_t> everyByte;
        for (size_t i = 1; i < c.bytes.size(); ++i)
            everyByte.push_back(i);
        ExpectSame(ParseCut(c.bytes, everyByte), whole, std::string(c.what) + ", byte by byte");
    }
}

// Part and program are both 7 here because both are taken from byte 8 of the dump, one by the
// parser and one by the patch.
TEST(CMorvaneParse, CompleteDumpGivesPartNameAndProgram)
{
    const Bytes dump = MakeDump(0x07, "Lead 1");  // six characters and four NULs
    for (size_t cut = 0; cut <= dump.size(); ++cut) {
        RecordingSink sink;
        CMorvane link(&sink);
        link.Parse(dump.data(), static_cast<int>(cut));
        // Nothing may be reported before the final F7. Only when the cut equals the size has the
        // first call seen that byte; the second call then gets length 0 and must not report the
        // dump again.
        EXPECT_EQ(sink.patches.empty(), cut < dump.size());
        link.Parse(dump.data() + cut, static_cast<int>(dump.size() - cut));
        // ASSERT leaves the test at once, so the lines below never index an empty vector.
        ASSERT_EQ(sink.patches.size(), 1u) << "cut at " << cut;
        EXPECT_EQ(sink.patches[0].part, 7);
        EXPECT_EQ(sink.patches[0].patch.GetName(), "Lead 1");
        EXPECT_EQ(sink.patches[0].patch.program, 7);
        EXPECT_EQ(sink.patches[0].patch.data, dump);
        EXPECT_TRUE(sink.parameters.empty());
    }
}

// These 12 bytes reach byte 8, so the parser can report part 9, but they are far from the 524 of a
// complete dump. The patch therefore keeps the empty name and the program -1 it was created with.
TEST(CMorvaneParse, ShortDumpGivesBytesOnly)
{
    const Bytes dump = Cat({H, {0x10, 0x00, 0x09, 0x11, 0x22, 0xF7}});
    RecordingSink sink;
    CMorvane link(&sink);
    link.Parse(dump.data(), static_cast<int>(dump.size()));
    ASSERT_EQ(sink.patches.size(), 1u);
    EXPECT_EQ(sink.patches[0].part, 9);
    EXPECT_EQ(sink.patches[0].patch.GetName(), "");
    EXPECT_EQ(sink.patches[0].patch.program, -1);
    EXPECT_EQ(sink.patches[0].patch.data, dump);
}

TEST(CMorvaneParse, StateMovesWithEachMessage)
{
    RecordingSink sink;
    CMorvane link(&sink);
    EXPECT_EQ(link.parseState, CMorvane::kIdle);
    EXPECT_EQ(link.source, nullptr);

    // Eight bytes, which break off between the part and the parameter number. The buffer must
    // equal all of them, the opening F0 included.
    const Bytes start = Cat({H, {0x70, 0x03}});
    link.Parse(start.data(), static_cast<int>(start.size()));
    EXPECT_EQ(link.parseState, CMorvane::kInSysEx);
    EXPECT_EQ(link.sysexBuffer, start);
    // Completes the message to 70 03 05 40 F7, which is the report {3, 5, 64} checked at the end.
    // Finishing a message also has to empty the buffer, or the next one would be appended to it.
    const Bytes end = {0x05, 0x40, 0xF7};
    link.Parse(end.data(), static_cast<int>(end.size()));
    EXPECT_EQ(link.parseState, CMorvane::kIdle);
    EXPECT_TRUE(link.sysexBuffer.empty());

    // The status byte is not stored: its low four bits go to ccChannel (B4 gives 4), and ccBuffer
    // holds only the data byte that has arrived.
    const Bytes cc = {0xB4, 0x07};
    link.Parse(cc.data(), static_cast<int>(cc.size()));
    EXPECT_EQ(link.parseState, CMorvane::kInControlChange);
    EXPECT_EQ(link.ccChannel, 4);
    EXPECT_EQ(link.ccBuffer, Bytes{0x07});
    // Only the first byte of `end`, 05, is delivered. It is the missing value and gives {4, 7, 5}.
    link.Parse(end.data(), 1);
    EXPECT_EQ(link.parseState, CMorvane::kIdle);
    EXPECT_EQ(sink.parameters, (std::vector<ParameterReport>{{3, 5, 64}, {4, 7, 5}}));
}

// F0 would open a message, so reading even one byte in the first two calls would show as kInSysEx
// or as a filled buffer. The third call pairs a null pointer with a positive length, so the length
// alone can't decide whether there is something to read.
TEST(CMorvaneParse, NothingToParse)
{
    RecordingSink sink;
    CMorvane link(&sink);
    const uint8_t f0 = 0xF0;
    link.Parse(&f0, 0);
    link.Parse(&f0, -5);
    link.Parse(nullptr, 3);
    EXPECT_EQ(link.parseState, CMorvane::kIdle);
    EXPECT_TRUE(link.sysexBuffer.empty());
}

// A message that never ends keeps collecting, within the bound, until its F7 comes.
TEST(CMorvaneParse, UnendedSysExCollectsUntilItsF7)
{
    RecordingSink sink;
    CMorvane link(&sink);
    // Nine bytes, ending with part 2 at index 8. The filler starts at index 9, so the ten name
    // bytes all come from it.
    const Bytes start = Cat({H, {0x10, 0x00, 0x02}});
    link.Parse(start.data(), static_cast<int>(start.size()));
    const Bytes filler(5000, 0x11);
    for (int i = 0; i < 4; ++i)
        link.Parse(filler.data(), static_cast<int>(filler.size()));
    EXPECT_EQ(link.parseState, CMorvane::kInSysEx);
    EXPECT_EQ(link.sysexBuffer.size(), start.size() + 20000);
    // B0 01 02 would report a control change if the parser were idle; inside the message it is six
    // bytes more of data along with the note.
    const Bytes notes = {0x90, 0x3C, 0x64, 0xB0, 0x01, 0x02};  // collected, not decoded
    link.Parse(notes.data(), static_cast<int>(notes.size()));
    EXPECT_TRUE(sink.parameters.empty());
    const uint8_t f7 = 0xF7;
    link.Parse(&f7, 1);
    ASSERT_EQ(sink.patches.size(), 1u);
    EXPECT_EQ(sink.patches[0].part, 2);
    // 9 + 20000 + 6 + 1 = 20016 bytes, so the bound may not be lowered beneath that without
    // breaking this test.
    EXPECT_EQ(sink.patches[0].patch.data.size(), start.size() + 20000 + notes.size() + 1);
    EXPECT_EQ(sink.patches[0].patch.GetName(), std::string(10, '\x11'));  // bytes 249..258
}

// A dump of exactly kMaxSysExLength bytes is still a message; one byte more is dropped whole
// and the next message is decoded again.
TEST(CMorvaneParse, SysExBoundIsExact)
{
    for (size_t length : {CMorvane::kMaxSysExLength, CMorvane::kMaxSysExLength + 1}) {
        Bytes dump = MakeDump(3, "Big");
        // The dump's own F7 at index 523 must go before the message is stretched, or it would end
        // there and the bytes behind it would be stray data. The new F7 is set last, when the
        // final length is known.
        dump.back() = 0x01;
        dump.resize(length, 0x01);
        dump.back() = 0xF7;
        const Bytes next = Cat({H, {0x71, 0x01, 0x02, 0x03, 0xF7}});
        RecordingSink sink;
        CMorvane link(&sink);
        link.Parse(dump.data(), static_cast<int>(dump.size()));
        // Idle is expected for both lengths, since the F7 also ends the skipping of an overlong
        // message.
        EXPECT_EQ(link.parseState, CMorvane::kIdle) << length;
        EXPECT_LE(link.sysexBuffer.size(), CMorvane::kMaxSysExLength);
        link.Parse(next.data(), static_cast<int>(next.size()));
        if (length == CMorvane::kMaxSysExLength) {
            ASSERT_EQ(sink.patches.size(), 1u);
            EXPECT_EQ(sink.patches[0].patch.data, dump);
            EXPECT_EQ(sink.patches[0].patch.GetName(), "Big");
        } else {
            EXPECT_TRUE(sink.patches.empty()) << "an overlong message must be dropped";
        }
        // The following message must come through in both cases: 71 01 02 03 is part 1, parameter
        // 2 + 128 = 130, value 3.
        EXPECT_EQ(sink.parameters, (std::vector<ParameterReport>{{1, 130, 3}})) << length;
    }
}

// Megabytes without an F7: the buffer stays within its bound, the message's tail (here full
// of status bytes and headers) is skipped, and the parser recovers at the F7.
TEST(CMorvaneParse, MegabytesWithoutF7StayBounded)
{
    RecordingSink sink;
    CMorvane link(&sink);
    const uint8_t f0 = 0xF0;
    link.Parse(&f0, 1);
    // None of these pieces holds an F7. B0 01 02 would be reported as {0, 1, 2} if the parser ever
    // fell back to idle in the middle of the message.
    Bytes chunk = Cat({H, {0x70, 0x01, 0x02, 0x03}, {0xB0, 0x01, 0x02, 0x90, 0x40}});
    while (chunk.size() < 4096)
        chunk.insert(chunk.end(), chunk.begin(), chunk.begin() + 11);
    // 1024 rounds of at least 4096 bytes make 4 MiB or more. The bound is checked after each
    // delivery, so growth that is undone later would show too.
    for (int i = 0; i < 1024; ++i) {
        link.Parse(chunk.data(), static_cast<int>(chunk.size()));
        ASSERT_LE(link.sysexBuffer.size(), CMorvane::kMaxSysExLength);
    }
    EXPECT_EQ(link.parseState, CMorvane::kSkippingSysEx);
    EXPECT_TRUE(sink.parameters.empty());
    EXPECT_TRUE(sink.patches.empty());
    // The F7 only ends the skipping and reports nothing; B5 06 07 behind it in the same delivery
    // must already be decoded, as {5, 6, 7}.
    const Bytes end = {0xF7, 0xB5, 0x06, 0x07};
    link.Parse(end.data(), static_cast<int>(end.size()));
    EXPECT_EQ(sink.parameters, (std::vector<ParameterReport>{{5, 6, 7}}));
}

TEST(CMorvaneParse, RandomBytesStayInBounds)
{
    RecordingSink sink;
    CMorvane link(&sink);
    // A fixed seed gives the same bytes in each run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 32 bits, and the top byte is taken because the low bits of such a
    // generator repeat quickly.
    uint32_t state = 12345;
    Bytes chunk(997);
    for (int round = 0; round < 2000; ++round) {
        for (auto& b : chunk) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(state >> 24);
        }
        link.Parse(chunk.data(), static_cast<int>(chunk.size()));
        ASSERT_LE(link.sysexBuffer.size(), CMorvane::kMaxSysExLength);
    }
    // The highest page adds 256 to a number byte of at most 255, which makes 511 the largest
    // parameter even when the byte is not a proper data byte.
    for (const auto& p : sink.parameters) {
        EXPECT_GE(p.parameter, 0);
        EXPECT_LT(p.parameter, 512);
    }
}

// The input thread must survive a sink that throws: the next message is decoded afresh.
TEST(CMorvaneParse, SinkThatThrowsLeavesParserReady)
{
    // Only the patch report throws. Parameter reports are still recorded by the base class, which
    // is how the test sees that decoding goes on.
    struct ThrowingSink : RecordingSink {
        void OnPatchReceived(int, const VirusPatch&) override { throw std::runtime_error("full"); }
    } sink;
    CMorvane link(&sink);
    const Bytes dump = MakeDump(1, "X");
    // The exception has to reach the caller of Parse, and the parser must be idle by then: a state
    // left in the finished message would swallow the next one.
    EXPECT_THROW(link.Parse(dump.data(), static_cast<int>(dump.size())), std::runtime_error);
    EXPECT_EQ(link.parseState, CMorvane::kIdle);
    const Bytes next = Cat({H, {0x70, 0x01, 0x02, 0x03, 0xF7}});
    link.Parse(next.data(), static_cast<int>(next.size()));
    EXPECT_EQ(sink.parameters, (std::vector<ParameterReport>{{1, 2, 3}}));
}

}  // namespace
