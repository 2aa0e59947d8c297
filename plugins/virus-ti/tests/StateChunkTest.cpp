// The state chunk: the bytes SaveState writes, what LoadState restores, and every way a chunk
// can be damaged. No port matches the names used here, so loading opens nothing; the patch
// upload that follows every load is seen in what the plug-in hands to Send.
#include <gtest/gtest.h>

#include "ErrorBoxRecorder.h"
#include "VirusTiTestSupport.h"

using namespace virusti_test;

namespace {

// A copy of everything a load can change. Name and program are kept apart from the dump because a
// dump too short to carry them leaves their old values in place, so they can't be worked out from
// the bytes afterwards.
struct State {
    std::string in, out;
    int part;
    Bytes dump;
    std::string name;
    int program;
};

// Copies the names and the patch under the plug-in's lock so that they belong to the same moment;
// the result stays valid after the lock is released.
State StateOf(TorvoVirusTi& p)
{
    const juce::ScopedLock hold(p.lock);
    return {p.midiInName, p.midiOutName, p.part.load(), p.patch.data, p.patch.GetName(), p.patch.program};
}

void ExpectState(const State& actual, const State& expected)
{
    EXPECT_EQ(actual.in, expected.in);
    EXPECT_EQ(actual.out, expected.out);
    EXPECT_EQ(actual.part, expected.part);
    EXPECT_EQ(Hex(actual.dump), Hex(expected.dump));
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.program, expected.program);
}

// Gives the message expected on the wire for a stored dump: the same bytes with byte 8, the part
// byte, replaced by the selected part. The dump comes in by value, so the caller's copy keeps its
// own part byte. It must hold at least 9 bytes.
Bytes Uploaded(Bytes dump, int part)
{
    dump[8] = uint8_t(part);
    return dump;
}

// The plug-in is given the host's address, so host has to be declared first: members are built in
// this order and destroyed in reverse, which keeps the host alive as long as the plug-in.
class StateChunk : public ::testing::Test {
protected:
    RecordingHost host;
    RecordingVirusTi plugin{&host};
    testing_support::ErrorBoxRecorder boxes;
};

TEST_F(StateChunk, SavedBytes)
{
    // With nothing set, each name is just its 00, then come four bytes of part, four of dump
    // length and the marker 0xB0D51337, low byte first: 2 + 4 + 4 + 4 = 14 bytes.
    EXPECT_EQ(Hex(plugin.SaveState()), "00 00 00 00 00 00 00 00 00 00 37 13 D5 B0");

    {
        const juce::ScopedLock hold(plugin.lock);
        plugin.midiInName = "A";
        plugin.midiOutName = "B";
        plugin.part.store(2);
    }
    EXPECT_EQ(Hex(plugin.SaveState()), "41 00 42 00 02 00 00 00 00 00 00 00 37 13 D5 B0");

    const Bytes dump = MakeDump(4, "Bass");
    {
        const juce::ScopedLock hold(plugin.lock);
        plugin.midiInName = "in port";
        plugin.midiOutName = "out";
        plugin.patch = PatchOf(dump);
    }
    const Bytes chunk = plugin.SaveState();
    // Beyond the letters of the two names there are 2 terminators, 4 bytes of part, 4 of length,
    // 524 of dump and 4 of marker, which makes 538.
    ASSERT_EQ(chunk.size(), 7u + 3u + 538u);
    // The names take 8 + 4 bytes and the part the next 4, so the dump length starts at 16; 0x020C
    // is 524.
    EXPECT_EQ(Hex(Bytes(chunk.begin() + 16, chunk.begin() + 20)), "0C 02 00 00");
    // Part 2 is still the one stored for the previous chunk, as the second block leaves it alone.
    EXPECT_EQ(chunk, Chunk("in port", "out", 2, dump));
}

TEST_F(StateChunk, LoadRestoresNamesPartAndPatchThenUploads)
{
    plugin.LoadState({0x41, 0x00, 0x42, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x37, 0x13, 0xD5, 0xB0});
    ExpectState(StateOf(plugin), {"A", "B", 2, {}, "<none>", -1});
    EXPECT_TRUE(plugin.Sent().empty()) << "an empty patch is not uploaded";

    const Bytes dump = MakeDump(3, "Strings");
    plugin.LoadState(Chunk("in", "out", 6, dump));
    ExpectState(StateOf(plugin), {"in", "out", 6, dump, "Strings", 3});
    EXPECT_EQ(Hex(plugin.Sent()), std::vector<std::string>{Hex(Uploaded(dump, 6))});
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(plugin.GetParameter(i), 0.0f) << "loading leaves the parameters alone";
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_TRUE(boxes.Boxes().empty()) << "names that match no port open nothing and show nothing";
}

TEST_F(StateChunk, SavedStateLoadsIntoAFreshInstance)
{
    plugin.LoadState(Chunk("synth out", "synth in", 11, MakeDump(0, "Choir", 3)));
    const State saved = StateOf(plugin);
    const Bytes chunk = plugin.SaveState();

    RecordingHost freshHost;
    RecordingVirusTi fresh(&freshHost);
    fresh.LoadState(chunk);
    ExpectState(StateOf(fresh), saved);
    // Saving again must give the same bytes, so repeated saving and loading can't make a project's
    // state drift.
    EXPECT_EQ(fresh.SaveState(), chunk);
    EXPECT_EQ(Hex(fresh.Sent()), std::vector<std::string>{Hex(Uploaded(saved.dump, 11))});
}

// Every field is applied once it has been read whole; what follows a break keeps its value.
TEST_F(StateChunk, DamagedChunksApplyWhatWasReadWhole)
{
    const Bytes oldDump = MakeDump(5, "Old", 1);
    const Bytes newDump = MakeDump(9, "New", 2);
    const State before{"old in", "old out", 5, oldDump, "Old", 5};
    const Bytes good = Chunk("new in", "new out", 9, newDump);
    const size_t names = 7 + 8;  // both names with their 00
    auto cut = [&](size_t length) { return Bytes(good.begin(), good.begin() + long(length)); };
    auto withPart = [&](uint32_t part) { return Chunk("new in", "new out", part, newDump); };
    Bytes hugeLength = cut(names + 4);
    for (uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0x00, 0x20, 0x33})
        hugeLength.push_back(b);
    Bytes extra = good;
    extra.insert(extra.end(), {0x01, 0x02, 0x03});
    const Bytes shortDump(newDump.begin(), newDump.begin() + 100);
    const Bytes zeroLength = Chunk("new in", "new out", 9, {});

    enum Patch { kOld, kNew, kShort, kEmpty };
    struct Case {
        const char* what;
        Bytes chunk;
        bool in, out, part;
        Patch patch;
    };
    const Case cases[] = {
        {"empty", {}, false, false, false, kOld},
        {"cut inside the input name", cut(3), false, false, false, kOld},
        {"cut inside the output name", cut(7 + 3), true, false, false, kOld},
        {"cut after the output name", cut(names), true, true, false, kOld},
        {"cut inside the part", cut(names + 2), true, true, false, kOld},
        {"cut inside the dump length", cut(names + 4 + 3), true, true, true, kOld},
        {"cut inside the dump", cut(names + 8 + 300), true, true, true, kOld},
        {"dump length beyond the chunk", hugeLength, true, true, true, kOld},
        {"zero dump length", zeroLength, true, true, true, kEmpty},
        {"zero dump length, then the chunk ends", Bytes(zeroLength.begin(), zeroLength.end() - 4), true, true, true,
         kEmpty},
        {"cut inside the marker", cut(good.size() - 2), true, true, true, kNew},
        {"no marker", cut(good.size() - 4), true, true, true, kNew},
        {"wrong marker", Chunk("new in", "new out", 9, newDump, 0x12345678), true, true, true, kNew},
        {"bytes after the marker", extra, true, true, true, kNew},
        {"part 16", withPart(16), true, true, false, kNew},
        {"part 2^31", withPart(0x80000000u), true, true, false, kNew},
        {"part 2^32 - 1", withPart(0xFFFFFFFFu), true, true, false, kNew},
        {"dump shorter than a single", Chunk("new in", "new out", 9, shortDump), true, true, true, kShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHost caseHost;
        RecordingVirusTi p(&caseHost);
        p.LoadState(Chunk(before.in, before.out, uint32_t(before.part), before.dump));
        p.ClearSent();

        p.LoadState(c.chunk);

        State expected = before;
        if (c.in)
            expected.in = "new in";
        if (c.out)
            expected.out = "new out";
        if (c.part)
            expected.part = 9;
        if (c.patch == kNew) {
            expected.dump = newDump;
            expected.name = "New";
            expected.program = 9;
        } else if (c.patch == kShort) {
            expected.dump = shortDump;  // too short to carry a name or a part: both stay
        } else if (c.patch == kEmpty) {
            expected.dump.clear();  // stored empty: nothing of the old patch stays
            expected.name = "<none>";
            expected.program = -1;
        }
        const State after = StateOf(p);
        ExpectState(after, expected);
        // The load always ends with the upload of whatever patch it left, if it left one.
        std::vector<std::string> uploads;
        if (!expected.dump.empty())
            uploads.push_back(Hex(Uploaded(expected.dump, expected.part)));
        EXPECT_EQ(Hex(p.Sent()), uploads);
        EXPECT_LE(after.dump.capacity(), std::max(c.chunk.size(), before.dump.size()));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Hosts load states into live instances (undo, presets, A/B comparison): a state saved by one
// instance and loaded into another saves again as the same bytes, whatever the other held,
// and uploads what a fresh instance would.
TEST_F(StateChunk, AnySavedStateLoadedOverAnyOtherSavesAsItself)
{
    const Bytes complete = MakeDump(3, "Strings", 4);
    struct Row {
        const char* what;
        Bytes chunk;
    };
    const Row states[] = {
        {"a new instance's", RecordingVirusTi(nullptr).SaveState()},
        {"names and a part, no patch", Chunk("A", "B", 2, {})},
        {"a complete patch", Chunk("in", "out", 6, complete)},
        {"a short patch, other names", Chunk("", "synth", 15, Bytes(complete.begin(), complete.begin() + 100))},
        {"another complete patch", Chunk("in", "out", 0, MakeDump(9, "Bells", 8))},
    };
    for (const Row& b : states) {
        RecordingVirusTi fresh(nullptr);
        fresh.LoadState(b.chunk);
        ASSERT_EQ(fresh.SaveState(), b.chunk) << b.what;
        const std::vector<Bytes> uploads = fresh.Sent();
        for (const Row& a : states) {
            SCOPED_TRACE(std::string("loading the state of ") + b.what + " over the state of " + a.what);
            RecordingVirusTi p(nullptr);
            p.LoadState(a.chunk);
            p.ClearSent();
            p.LoadState(b.chunk);
            EXPECT_EQ(Hex(p.SaveState()), Hex(b.chunk));
            EXPECT_EQ(Hex(p.Sent()), Hex(uploads));
        }
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(StateChunk, EmptyChunkOnANewInstanceChangesAndSendsNothing)
{
    // In the damaged-chunk test an empty chunk still led to an upload, because an old patch was
    // there. Here the patch is empty, so the same path has nothing to send.
    plugin.LoadState({});
    ExpectState(StateOf(plugin), {"", "", 0, {}, "", -1});
    EXPECT_TRUE(plugin.Sent().empty());
    EXPECT_FALSE(plugin.IsInputOpen());
    EXPECT_FALSE(plugin.IsOutputOpen());
}

}  // namespace
