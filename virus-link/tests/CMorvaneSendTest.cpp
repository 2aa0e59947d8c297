// What the link writes to the synthesizer, byte for byte.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "CMorvane.h"
#include "RecordingSink.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the bytes that CMorvane hands to its sink when it is constructed, connected, asked for a
// single or given a patch to send. RecordingSink stores each Send as one entry, so the tests
// compare whole messages and also their number and order. The source declared here never delivers
// anything; it only gives Connect a pointer to store. Part numbers reach the wire as one byte at
// index 8, in requests and in patches alike.
struct NoSource : IMidiSource {
    void FlushInput() override {}
    bool ReadMessage(std::vector<uint8_t>&) override { return false; }
};

// A link is usable for parsing as soon as it has a sink; the synthesizer hears nothing until
// Connect is called.
TEST(CMorvaneSend, ConstructionSendsNothing)
{
    RecordingSink sink;
    CMorvane link(&sink);
    EXPECT_EQ(link.sink, &sink);
    EXPECT_EQ(link.source, nullptr);
    EXPECT_EQ(link.parseState, CMorvane::kIdle);
    EXPECT_TRUE(link.sysexBuffer.empty());
    EXPECT_TRUE(link.ccBuffer.empty());
    EXPECT_TRUE(sink.sent.empty());
}

// The link starts with one sink and is connected to another, which shows that Connect replaces the
// sink before it sends. A second call with the same pair sends the message again.
TEST(CMorvaneSend, ConnectSendsSequencerModeOncePerCall)
{
    RecordingSink first, second;
    NoSource source;
    CMorvane link(&first);
    link.Connect(&source, &second);
    EXPECT_EQ(link.source, &source);
    EXPECT_EQ(link.sink, &second);
    const Bytes mode = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x73, 0x00, 0x7A, 0x01, 0xF7};
    EXPECT_TRUE(first.sent.empty());
    EXPECT_EQ(second.sent, std::vector<Bytes>{mode});
    link.Connect(&source, &second);
    EXPECT_EQ(second.sent, (std::vector<Bytes>{mode, mode}));
    // The constant is compared with bytes written out here, so a change to it can't pass
    // unnoticed.
    EXPECT_EQ(Bytes(std::begin(CMorvane::sequencerModeMessage), std::end(CMorvane::sequencerModeMessage)), mode);
}

TEST(CMorvaneSend, RequestSingleCarriesLowEightBitsOfPart)
{
    const struct {
        // 0x1FF needs nine bits; byte 8 carries the lower eight, FF.
        int part;
        uint8_t byte8;
    } cases[] = {{0, 0x00}, {7, 0x07}, {15, 0x0F}, {0x1FF, 0xFF}};
    for (const auto& c : cases) {
        RecordingSink sink;
        CMorvane link(&sink);
        link.RequestSingle(c.part);
        EXPECT_EQ(sink.sent, (std::vector<Bytes>{{0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x30, 0x00, c.byte8, 0xF7}}))
            << c.part;
    }
}

TEST(CMorvaneSend, SendPatchReplacesOnlyThePartByte)
{
    RecordingSink sink;
    CMorvane link(&sink);
    VirusPatch patch;
    const Bytes dump = MakeDump(0x0C, "Pad");
    patch.SetData(dump.data(), static_cast<unsigned>(dump.size()));
    const VirusPatch before = patch;

    EXPECT_TRUE(link.SendPatch(5, patch));
    ASSERT_EQ(sink.sent.size(), 1u);
    // The patch came from part 0C and is sent to part 5. Only the message differs at byte 8; the
    // patch keeps its bytes and its program 12, so it can be sent to several parts in turn.
    Bytes expected = dump;
    expected[8] = 0x05;
    EXPECT_EQ(sink.sent[0], expected);
    EXPECT_EQ(patch.data, before.data);
    EXPECT_EQ(patch.program, 12);

    // 0x105 is cut to its low eight bits and goes out as part 5 again.
    EXPECT_TRUE(link.SendPatch(0x105, patch));
    EXPECT_EQ(sink.sent[1][8], 0x05);
}

// The part is written at index 8, so nine bytes are the least that can be sent. Length is the only
// condition: nine bytes of 0x42, without F0 or F7, go out too. Shorter data returns false and
// sends nothing.
TEST(CMorvaneSend, SendPatchNeedsNineBytes)
{
    const struct {
        size_t length;
        bool sent;
    } cases[] = {{0, false}, {1, false}, {8, false}, {9, true}, {100, true}};
    for (const auto& c : cases) {
        RecordingSink sink;
        CMorvane link(&sink);
        VirusPatch patch;
        const Bytes bytes(c.length, 0x42);
        patch.SetData(bytes.data(), static_cast<unsigned>(bytes.size()));
        EXPECT_EQ(link.SendPatch(3, patch), c.sent) << c.length;
        if (c.sent) {
            Bytes expected = bytes;
            expected[8] = 3;
            EXPECT_EQ(sink.sent, std::vector<Bytes>{expected}) << c.length;
        } else {
            EXPECT_TRUE(sink.sent.empty()) << c.length;
        }
    }
}

TEST(CMorvaneSend, FailuresOfTheSinkPassThrough)
{
    RecordingSink sink;
    sink.failSends = true;
    NoSource source;
    CMorvane link(&sink);
    VirusPatch patch;
    const Bytes dump = MakeDump(1, "A");
    patch.SetData(dump.data(), static_cast<unsigned>(dump.size()));
    // Connect stores the source before it sends, so the source is set although the call ended in
    // an exception.
    EXPECT_THROW(link.Connect(&source, &sink), std::runtime_error);
    EXPECT_EQ(link.source, &source);
    EXPECT_THROW(link.RequestSingle(1), std::runtime_error);
    EXPECT_THROW(link.SendPatch(1, patch), std::runtime_error);
}

}  // namespace
