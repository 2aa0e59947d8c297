// The state chunk: its exact bytes, what a load restores and sends, and every way a damaged
// chunk stops the load. No MIDI system here: the plug-in's Send records what would go out.
#include <numeric>

#include "ErrorBoxRecorder.h"
#include "LibrarianTestSupport.h"

namespace {

using namespace librarian_test;

// Sixteen different complete dumps; slot k's says part 15 - k, so an upload that sets byte 8
// to the slot changes it.
std::vector<Bytes> SixteenDumps()
{
    // `MakeDump` gets 15 - k first and k last, so slot 0 says part 15 and slot 15 says part 0. No
    // slot's part equals its own index, since 15 - k = k has no whole solution, and this shows up
    // any mix-up of the two.
    std::vector<Bytes> dumps;
    for (int k = 0; k < 16; ++k)
        dumps.push_back(MakeDump(15 - k, "Slot " + std::to_string(k), k));
    return dumps;
}

// Where slot k's length field starts in a chunk of these dumps.
size_t LengthOffset(const std::vector<Bytes>& dumps, int slot)
{
    // Slot 0's length field follows the four magic bytes and the version byte.
    size_t at = 5;
    // Each earlier slot takes a 4-byte length plus its dump, so with 524-byte dumps slot 5 starts
    // at 5 + 5 * 528 = 2645. Passing 16 gives the offset just after slot 15, where the port names
    // begin.
    for (int k = 0; k < slot; ++k)
        at += 4 + dumps[static_cast<size_t>(k)].size();
    return at;
}

// Equal byte strings; otherwise both lengths and where they first differ (a chunk printed
// whole says little).
::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    // Stops at the end of the shorter string at the latest. If one string is a prefix of the
    // other, the reported position is therefore the shorter one's length.
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    auto failure = ::testing::AssertionFailure();
    if (actual.size() != expected.size())
        failure << actual.size() << " bytes where " << expected.size() << " were expected, ";
    return failure << "first difference at byte " << at;
}

::testing::AssertionResult SameMessages(const std::vector<Bytes>& actual, const std::vector<Bytes>& expected)
{
    // The messages both lists have are compared before the counts, so a message dropped from the
    // middle is reported at the index where the lists part and not just as a wrong total.
    for (size_t i = 0; i < actual.size() && i < expected.size(); ++i)
        if (actual[i] != expected[i])
            return ::testing::AssertionFailure() << "message " << i << " differs: " << SameBytes(actual[i], expected[i]).message();
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " messages where " << expected.size() << " were expected";
    return ::testing::AssertionSuccess();
}

// Takes the dump by value: the change lands in a copy and the caller's dump keeps its stored byte
// 8.
Bytes WithUpload(Bytes dump, int slot)
{
    // The dump must have at least 9 bytes, as there is no bounds check here. Callers with shorter
    // dumps have to leave them out first.
    dump[8] = static_cast<uint8_t>(slot);
    return dump;
}

TEST(StateChunk, NewInstanceSaves77Bytes)
{
    TorvoVirus plugin;
    // Magic and version 2, then 72 zero bytes: 16 slot lengths of 4 bytes (64) and two port name
    // lengths (8), which makes 5 + 64 + 8 = 77.
    Bytes expected = {0xB0, 0xD5, 0x53, 0x80, 0x02};
    expected.resize(77, 0x00);
    EXPECT_EQ(plugin.SaveState(), expected);
}

TEST(StateChunk, OneDumpAndOneLetterNamesSave603Bytes)
{
    RecordingVirus plugin;
    const Bytes dump = MakeDump(0, "Lead");
    plugin.SetPatch(0, PatchOf(dump));
    plugin.SetInputPortName("A");
    plugin.SetOutputPortName("B");

    // The last four bytes are slot 0's length, most significant byte first: 0x0000020C is 524, the
    // size of the dump inserted next.
    Bytes expected = {0xB0, 0xD5, 0x53, 0x80, 0x02, 0x00, 0x00, 0x02, 0x0C};
    expected.insert(expected.end(), dump.begin(), dump.end());
    // The fifteen empty slots still store a zero length each, which keeps the slots countable
    // without an index.
    expected.insert(expected.end(), 15 * 4, 0x00);
    // The input port's name comes before the output port's, each behind its own length of 1: 0x41
    // is "A" and 0x42 is "B".
    expected.insert(expected.end(), {0x00, 0x00, 0x00, 0x01, 0x41, 0x00, 0x00, 0x00, 0x01, 0x42});
    const Bytes chunk = plugin.SaveState();
    // 5 header bytes, 4 + 524 for slot 0, 60 for the empty slots and 2 * 5 for the names make 603.
    EXPECT_EQ(chunk.size(), 603u);
    EXPECT_EQ(chunk, expected);
    EXPECT_TRUE(plugin.Sent().empty()) << "saving sends nothing";
}

TEST(StateChunk, SixteenSlotsAndPortNamesComeBackInAFreshInstance)
{
    const std::vector<Bytes> dumps = SixteenDumps();
    RecordingVirus saved;
    for (int k = 0; k < 16; ++k)
        saved.SetPatch(k, PatchOf(dumps[static_cast<size_t>(k)]));
    saved.SetInputPortName("Virus TI:MIDI Out");
    saved.SetOutputPortName("Virus TI:MIDI In");
    const Bytes chunk = saved.SaveState();
    // A save and a load that shared the same mistake would still pass the round trip below, so the
    // bytes are also compared with a chunk put together by the test helper.
    EXPECT_EQ(chunk, MakeChunk(dumps, "Virus TI:MIDI Out", "Virus TI:MIDI In"));

    RecordingVirus fresh;
    fresh.LoadState(chunk);
    for (int k = 0; k < 16; ++k) {
        const VirusPatch patch = fresh.GetPatch(k);
        EXPECT_EQ(patch.data, dumps[static_cast<size_t>(k)]) << k;
        EXPECT_EQ(patch.GetName(), "Slot " + std::to_string(k)) << k;
        // The program follows the dump's content and not the slot it sits in: slot 0 must report
        // 15.
        EXPECT_EQ(patch.program, 15 - k) << k;
    }
    EXPECT_EQ(fresh.GetInputPortName(), "Virus TI:MIDI Out");
    EXPECT_EQ(fresh.GetOutputPortName(), "Virus TI:MIDI In");
    // Loading must leave the stored dumps as they were. If the byte 8 set for an upload leaked
    // into the slots, this second save would differ from the first.
    EXPECT_EQ(fresh.SaveState(), chunk);
}

// With no port open the messages reach Send and go no further; their order is the one the
// synthesizer would see: the sequencer-mode message, then the non-empty slots in slot order,
// each with byte 8 set to its slot.
TEST(StateChunk, LoadSendsSequencerModeThenEveryNonEmptySlotInOrder)
{
    std::vector<Bytes> dumps = SixteenDumps();
    dumps[1].clear();
    dumps[14].clear();
    dumps[7] = Bytes{0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x10, 0x00};  // 8 bytes: too short to upload
    // Ten bytes are enough to have a byte 8, so this short dump does go out, with its 0x7F
    // replaced by 8.
    dumps[8] = Bytes{0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x10, 0x00, 0x7F, 0xF7};
    testing_support::ErrorBoxRecorder boxes;
    RecordingVirus plugin;
    plugin.LoadState(MakeChunk(dumps, "", ""));
    // Work that the load left for the message thread has to run before the recorder is read;
    // otherwise a late box would go unnoticed.
    DrainMessageThread();
    EXPECT_TRUE(boxes.Boxes().empty()) << "no port failed, so no box";

    std::vector<Bytes> expected = {kSequencerMode};
    for (int k = 0; k < 16; ++k) {
        // Byte 8 exists from 9 bytes on. Slots 1, 7 and 14 drop out here, leaving the mode message
        // and 13 uploads.
        if (dumps[static_cast<size_t>(k)].size() >= 9)
            expected.push_back(WithUpload(dumps[static_cast<size_t>(k)], k));
    }
    EXPECT_EQ(plugin.Sent(), expected);
}

// A slot stored empty is loaded empty, whatever the slot held before: no bytes, program -1,
// the name "<none>", and nothing uploaded for it.
TEST(StateChunk, EmptyStoredSlotLoadsEmptyWhateverTheSlotHeld)
{
    std::vector<Bytes> dumps = SixteenDumps();
    dumps[4].clear();
    const Bytes complete = MakeDump(2, "Held");
    const Bytes shortDump(complete.begin(), complete.begin() + 100);
    struct Row {
        const char* what;
        Bytes held;
    };
    // The held content differs in length because a leftover from a long or a cut dump could
    // survive in different ways.
    const Row rows[] = {{"nothing", {}}, {"a complete dump", complete}, {"a short dump", shortDump}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RecordingVirus plugin;
        // The "nothing" row leaves slot 4 as the constructor made it and does not store an empty
        // patch there.
        if (!row.held.empty())
            plugin.SetPatch(4, PatchOf(row.held));
        plugin.LoadState(MakeChunk(dumps, "", ""));
        const VirusPatch slot = plugin.GetPatch(4);
        EXPECT_EQ(slot.GetName(), "<none>");
        EXPECT_EQ(slot.program, -1);
        EXPECT_TRUE(slot.data.empty());
        std::vector<Bytes> expected = {kSequencerMode};
        for (int k = 0; k < 16; ++k)
            if (k != 4)
                expected.push_back(WithUpload(dumps[static_cast<size_t>(k)], k));
        EXPECT_TRUE(SameMessages(plugin.Sent(), expected));
    }
}

// Hosts load states into live instances (undo, presets, A/B comparison): a state saved by one
// instance and loaded into another saves again as the same bytes, whatever the other held,
// and uploads what a fresh instance would.
TEST(StateChunk, AnySavedStateLoadedOverAnyOtherSavesAsItself)
{
    std::vector<Bytes> oneShort(16);
    oneShort[1] = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x10, 0x00, 0x01, 0xF7};
    std::vector<Bytes> gaps = SixteenDumps();
    // Empty slots at both ends and two side by side in the middle, so that a load which loses its
    // place after a zero length is noticed.
    for (int k : {0, 4, 5, 15})
        gaps[static_cast<size_t>(k)].clear();
    gaps[9].resize(100);
    struct Row {
        const char* what;
        Bytes chunk;
    };
    const Row states[] = {
        {"a new instance's", TorvoVirus().SaveState()},
        {"slot 1 holding 10 bytes", MakeChunk(oneShort, "", "")},
        {"sixteen dumps and both names", MakeChunk(SixteenDumps(), "Virus TI:MIDI Out", "Virus TI:MIDI In")},
        {"empty slots between dumps, a short one, other names", MakeChunk(gaps, "In", "")},
    };
    // These sizes confirm what the first two states are meant to be: 77 bytes with nothing stored,
    // and 10 more for the one short dump.
    ASSERT_EQ(states[0].chunk.size(), 77u);
    ASSERT_EQ(states[1].chunk.size(), 87u);
    for (const Row& b : states) {
        RecordingVirus fresh;
        fresh.LoadState(b.chunk);
        // The pairs below are judged against this state and its uploads, so the test ends here if
        // the state doesn't survive even a fresh instance.
        ASSERT_TRUE(SameBytes(fresh.SaveState(), b.chunk)) << b.what;
        const std::vector<Bytes> uploads = fresh.Sent();
        // All 16 pairs run, including a state loaded over itself. A stored empty name must replace
        // the name held before, as when the new instance's state is loaded over the one with both
        // names.
        for (const Row& a : states) {
            SCOPED_TRACE(std::string("loading the state of ") + b.what + " over the state of " + a.what);
            RecordingVirus plugin;
            plugin.LoadState(a.chunk);
            // Drops the messages of the first load; the comparison below is about the second load
            // alone.
            plugin.ClearSent();
            plugin.LoadState(b.chunk);
            EXPECT_TRUE(SameBytes(plugin.SaveState(), b.chunk));
            EXPECT_TRUE(SameMessages(plugin.Sent(), uploads));
        }
    }
}

TEST(StateChunk, VersionOneAndShortVersionTwoKeepThePortNamesAndStillUpload)
{
    const std::vector<Bytes> dumps = SixteenDumps();
    const Bytes v2 = MakeChunk(dumps, "NewIn", "NewOut");
    // Slot 16 doesn't exist; its offset is the end of slot 15 and the start of the input name's
    // length.
    const size_t slotsEnd = LengthOffset(dumps, 16);
    // Keeps 4 length bytes and the 5 letters of "NewIn", and ends before the output name's length.
    Bytes inNameOnly(v2.begin(), v2.begin() + static_cast<std::ptrdiff_t>(slotsEnd + 4 + 5));
    Bytes outNameCut = inNameOnly;
    // The length promises the 6 letters of "NewOut" but two follow, so the output name can't be
    // read while the input name before it still counts.
    outNameCut.insert(outNameCut.end(), {0x00, 0x00, 0x00, 0x06, 'N', 'e'});
    struct Row {
        const char* what;
        Bytes chunk;
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"version 1", MakeChunk(dumps, "", "", 1), "OldIn", "OldOut"},
        {"version 2 ending after slot 15", Bytes(v2.begin(), v2.begin() + static_cast<std::ptrdiff_t>(slotsEnd)),
         "OldIn", "OldOut"},
        {"version 2 with the input name only", inNameOnly, "NewIn", "OldOut"},
        {"version 2 with the output name cut", outNameCut, "NewIn", "OldOut"},
        {"version 2 with a name length running past the end",
         [&] {
             Bytes c(v2.begin(), v2.begin() + static_cast<std::ptrdiff_t>(slotsEnd));
             // As a signed 32-bit number this length would be -1, which a plain "does it fit"
             // comparison would let through.
             c.insert(c.end(), {0xFF, 0xFF, 0xFF, 0xFF, 'x'});
             return c;
         }(),
         "OldIn", "OldOut"},
        {"version 2 with bytes after the names", [&] {
             Bytes c = v2;
             c.insert(c.end(), {0x00, 0x00, 0x00, 0x09, 0x01});
             return c;
         }(),
         "NewIn", "NewOut"},
    };
    for (const Row& row : rows) {
        RecordingVirus plugin;
        // Names set beforehand tell a name that was kept from one that was overwritten with an
        // empty string.
        plugin.SetInputPortName("OldIn");
        plugin.SetOutputPortName("OldOut");
        plugin.LoadState(row.chunk);
        EXPECT_EQ(plugin.GetInputPortName(), row.in) << row.what;
        EXPECT_EQ(plugin.GetOutputPortName(), row.out) << row.what;
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(plugin.GetPatch(k).data, dumps[static_cast<size_t>(k)]) << row.what << ", slot " << k;
        // The mode message and 16 uploads: missing or cut names do not make the load fail, unlike
        // damage in the slots.
        EXPECT_EQ(plugin.Sent().size(), 17u) << row.what;
    }
}

// A chunk that fails a check ends the load there: the slots read before keep their new
// content, everything else stays, and nothing is sent.
TEST(StateChunk, DamagedChunkStopsWhereItFailsAndSendsNothing)
{
    const std::vector<Bytes> dumps = SixteenDumps();
    const Bytes good = MakeChunk(dumps, "NewIn", "NewOut");
    auto cut = [&](size_t length) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)); };
    auto withLength = [&](int slot, uint32_t length) {
        Bytes c = good;
        const size_t at = LengthOffset(dumps, slot);
        // Writes the length most significant byte first, shifting by 24, 16, 8 and 0. The dumps
        // themselves stay in place, so the stated length alone is wrong.
        for (int i = 0; i < 4; ++i)
            c[at + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
        return c;
    };
    auto withByte = [&](size_t at, uint8_t value) {
        Bytes c = good;
        c[at] = value;
        return c;
    };
    struct Row {
        const char* what;
        Bytes chunk;
        // Also the index of the slot where the load stops: with 5, slots 0 to 4 hold the new dumps
        // and slots 5 to 15 the old one.
        int slotsReplaced;
    };
    // The cuts stop before, inside and just after a length field, and one byte short of a whole
    // dump (523 of 524). In the last row, size - offset - 4 bytes remain behind slot 3's length
    // field, so subtracting 3 asks for exactly one too many. 2^31 is the smallest length that
    // turns negative in a signed 32-bit integer.
    const Row rows[] = {
        {"empty", {}, 0},
        {"3 bytes", cut(3), 0},
        {"magic only", cut(4), 0},
        {"wrong magic", withByte(3, 0x81), 0},
        {"version 0", withByte(4, 0x00), 0},
        {"version 3", withByte(4, 0x03), 0},
        {"5 bytes", cut(5), 0},
        {"8 bytes", cut(8), 0},
        {"slot 0 length only", cut(9), 0},
        {"cut inside slot 0", cut(9 + 523), 0},
        {"cut inside slot 5's length", cut(LengthOffset(dumps, 5) + 2), 5},
        {"cut inside slot 5's dump", cut(LengthOffset(dumps, 5) + 4 + 100), 5},
        {"cut inside slot 15's dump", cut(LengthOffset(dumps, 15) + 4 + 523), 15},
        {"slot 0 length FF FF FF FF", withLength(0, 0xFFFFFFFFu), 0},
        {"slot 3 length FF FF FF FF", withLength(3, 0xFFFFFFFFu), 3},
        {"slot 3 length 2^31", withLength(3, 0x80000000u), 3},
        {"slot 3 length one past the end", withLength(3, static_cast<uint32_t>(good.size() - LengthOffset(dumps, 3) - 3)), 3},
    };
    // The same dump goes into all slots; its name "Old" sets it apart from each of the sixteen in
    // the chunk.
    const Bytes old = MakeDump(1, "Old");
    for (const Row& row : rows) {
        RecordingVirus plugin;
        for (int k = 0; k < 16; ++k)
            plugin.SetPatch(k, PatchOf(old));
        plugin.SetInputPortName("OldIn");
        plugin.SetOutputPortName("OldOut");
        plugin.LoadState(row.chunk);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(plugin.GetPatch(k).data, k < row.slotsReplaced ? dumps[static_cast<size_t>(k)] : old)
                << row.what << ", slot " << k;
        EXPECT_EQ(plugin.GetInputPortName(), "OldIn") << row.what;
        EXPECT_EQ(plugin.GetOutputPortName(), "OldOut") << row.what;
        // Not even the sequencer-mode message goes out, also when 15 slots were already replaced:
        // sending has to wait until the last slot has been read.
        EXPECT_TRUE(plugin.Sent().empty()) << row.what;
    }
}

TEST(StateChunk, SizedStrings)
{
    // The byte in front shows that appending keeps what is there, and it moves the first string to
    // position 1.
    Bytes chunk = {0xEE};
    TorvoVirus::AppendSizedString(chunk, "Port");
    TorvoVirus::AppendSizedString(chunk, "");
    EXPECT_EQ(chunk, (Bytes{0xEE, 0x00, 0x00, 0x00, 0x04, 'P', 'o', 'r', 't', 0x00, 0x00, 0x00, 0x00}));

    struct Row {
        const char* what;
        Bytes chunk;
        int position;
        bool read;
        std::string text;
        int after;
    };
    // A read that succeeds moves the position past the length and the text: 1 + 4 + 4 = 9 for
    // "Port", then 9 + 4 = 13 for the empty name, which is the end of the chunk. A read that fails
    // returns false and leaves both position and text alone, even if the position was outside the
    // chunk to begin with.
    const Row rows[] = {
        {"a name", chunk, 1, true, "Port", 9},
        {"an empty name", chunk, 9, true, "", 13},
        {"at the end", chunk, 13, false, "kept", 13},
        {"three bytes left", Bytes{0x00, 0x00, 0x00}, 0, false, "kept", 0},
        {"one byte short", Bytes{0x00, 0x00, 0x00, 0x03, 'a', 'b'}, 0, false, "kept", 0},
        {"length FF FF FF FF", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'a'}, 0, false, "kept", 0},
        {"position past the end", chunk, 40, false, "kept", 40},
        {"negative position", chunk, -3, false, "kept", -3},
    };
    for (const Row& row : rows) {
        // Starting from "kept" separates a stored empty name, which clears the text, from a failed
        // read, which doesn't touch it.
        std::string text = "kept";
        int position = row.position;
        EXPECT_EQ(TorvoVirus::ReadSizedString(row.chunk, position, text), row.read) << row.what;
        EXPECT_EQ(text, row.text) << row.what;
        EXPECT_EQ(position, row.after) << row.what;
    }
}

}  // namespace
