// VirusPatch: how stored bytes name a patch, and the two file formats byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RecordingSink.h"
#include "VirusPatch.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

VirusPatch PatchOf(const Bytes& bytes)
{
    VirusPatch patch;
    patch.SetData(bytes.data(), static_cast<unsigned>(bytes.size()));
    return patch;
}

TEST(VirusPatchData, NewPatchIsEmpty)
{
    VirusPatch patch;
    EXPECT_EQ(patch.GetName(), "");
    EXPECT_EQ(patch.program, -1);
    EXPECT_TRUE(patch.data.empty());
}

TEST(VirusPatchData, NameEndsAtFirstNulOrAfterTenBytes)
{
    // Names with a NUL inside are built with an explicit length of 10; from the bare literal,
    // std::string would stop at the NUL and lose the letters behind it, which must be in the dump
    // to show that reading ends there.
    const struct {
        const char* what;
        std::string nameBytes;  // bytes 249..258, NUL-padded by MakeDump
        std::string name;
    } cases[] = {
        {"ten letters", "ABCDEFGHIJ", "ABCDEFGHIJ"},
        {"NUL at byte 253", std::string("ABCD\0FGHIJ", 10), "ABCD"},
        {"six letters, four NULs", "Lead 1", "Lead 1"},
        {"NUL at byte 249", std::string("\0BCDEFGHIJ", 10), ""},
        {"spaces are kept", "Bass    ", "Bass    "},
    };
    for (const auto& c : cases) {
        Bytes dump = MakeDump(3, c.nameBytes);
        // Overwrites the pattern byte just behind the name field. In the ten-letter case no NUL
        // ends the name, so reading one byte too many would give "ABCDEFGHIJZ".
        dump[258 + 1] = 'Z';  // byte 259 is never part of the name
        const VirusPatch patch = PatchOf(dump);
        EXPECT_EQ(patch.GetName(), c.name) << c.what;
        EXPECT_EQ(patch.program, 3) << c.what;
        EXPECT_EQ(patch.data, dump) << c.what;
    }
}

TEST(VirusPatchData, ProgramIsByteEightUnsigned)
{
    Bytes dump = MakeDump(0, "P");
    // 0xC8 has its top bit set: read as a signed char it would give -56 instead of 200.
    dump[8] = 0xC8;
    EXPECT_EQ(PatchOf(dump).program, 200);
    dump.resize(600, 0x7F);  // longer than a dump: still named from the same bytes
    EXPECT_EQ(PatchOf(dump).program, 200);
    EXPECT_EQ(PatchOf(dump).data.size(), 600u);
}

TEST(VirusPatchData, ShortDataKeepsEarlierNameAndProgram)
{
    VirusPatch patch = PatchOf(MakeDump(4, "Strings"));
    // 100 bytes are below kDumpLength, so SetData replaces the data but reads no fields from it.
    // Taking byte 8 anyway would turn program 4 into 34 (0x22).
    const Bytes shortData(100, 0x22);
    patch.SetData(shortData.data(), static_cast<unsigned>(shortData.size()));
    EXPECT_EQ(patch.GetName(), "Strings");
    EXPECT_EQ(patch.program, 4);
    EXPECT_EQ(patch.data, shortData);

    // Pins the boundary of the length check: these bytes do reach past the name field at 249 to
    // 258, yet the name must not become ten times 'A' (0x41).
    const Bytes almost(523, 0x41);  // one byte short of a dump
    patch.SetData(almost.data(), static_cast<unsigned>(almost.size()));
    EXPECT_EQ(patch.GetName(), "Strings");
    EXPECT_EQ(patch.data, almost);
}

TEST(VirusPatchData, NoBytesOnlyRenames)
{
    const Bytes dump = MakeDump(6, "Keys");
    VirusPatch patch = PatchOf(dump);
    // The pointer is valid here, so the zero length alone has to trigger the renaming.
    patch.SetData(dump.data(), 0);
    EXPECT_EQ(patch.GetName(), "<none>");
    EXPECT_EQ(patch.program, 6);
    EXPECT_EQ(patch.data, dump);

    // A patch stored empty keeps nothing of the dump, unlike no bytes given to SetData.
    patch.SetEmpty();
    EXPECT_EQ(patch.GetName(), "<none>");
    EXPECT_EQ(patch.program, -1);
    EXPECT_TRUE(patch.data.empty());
}

// Gives each test its own new temporary folder, held in `dir` and deleted with its contents
// afterwards, so tests can reuse file names without meeting each other's files.
class PatchFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp needs the six X's at the end and replaces them in place, hence a modifiable
        // string that holds the folder's real path after the call.
        std::string pattern = (fs::temp_directory_path() / "virus-patch-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    static Bytes Read(const fs::path& path)
    {
        // A file that cannot be opened also reads as empty Bytes, so a test that expects an empty
        // file has to check separately that it exists.
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Write(const fs::path& path, const Bytes& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path dir;
};

TEST_F(PatchFiles, RawFileRoundTrip)
{
    const Bytes dump = MakeDump(9, "Choir");
    const VirusPatch patch = PatchOf(dump);
    const auto path = dir / "choir.viruspatch";
    ASSERT_TRUE(patch.SaveToFile(path.string()));
    EXPECT_EQ(Read(path), dump);

    VirusPatch loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path.string()));
    EXPECT_EQ(loaded.data, dump);
    EXPECT_EQ(loaded.GetName(), "Choir");
    EXPECT_EQ(loaded.program, 9);
}

TEST_F(PatchFiles, SavingReplacesOldContent)
{
    const auto path = dir / "p.viruspatch";
    // The old file is longer than the new content; without truncation 1990 bytes of 0x55 would
    // remain behind the ten new ones.
    Write(path, Bytes(2000, 0x55));
    ASSERT_TRUE(PatchOf(Bytes(10, 0x01)).SaveToFile(path.string()));
    EXPECT_EQ(Read(path), Bytes(10, 0x01));
}

TEST_F(PatchFiles, EmptyPatchGivesEmptyFileThatLoadsAsNone)
{
    const auto path = dir / "empty.viruspatch";
    ASSERT_TRUE(VirusPatch().SaveToFile(path.string()));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);

    // Starts from a filled patch to show what an empty file leaves alone: reading nothing sets
    // end-of-file but not bad(), so LoadFromFile hands SetData zero bytes, which changes the name
    // only, and still answers true.
    VirusPatch loaded = PatchOf(MakeDump(2, "Old"));
    ASSERT_TRUE(loaded.LoadFromFile(path.string()));
    EXPECT_EQ(loaded.GetName(), "<none>");
    EXPECT_EQ(loaded.program, 2);
    EXPECT_EQ(loaded.data, MakeDump(2, "Old"));
}

TEST_F(PatchFiles, LoadingAnyFileTakesItsFirst32768Bytes)
{
    // Byte i of the content is i * 7 + 1, so a file that counts as a complete dump yields program
    // 57 from byte 8. The 100-byte file is too short for that and keeps the -1 of a new patch.
    const struct {
        size_t size;
        size_t kept;
        int program;
    } cases[] = {{40000, 32768, 8 * 7 + 1}, {32768, 32768, 8 * 7 + 1}, {524, 524, 8 * 7 + 1}, {100, 100, -1}};
    for (const auto& c : cases) {
        Bytes content(c.size);
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<uint8_t>(i * 7 + 1);
        const auto path = dir / ("any-" + std::to_string(c.size));
        Write(path, content);
        VirusPatch loaded;
        ASSERT_TRUE(loaded.LoadFromFile(path.string())) << c.size;
        EXPECT_EQ(loaded.data, Bytes(content.begin(), content.begin() + c.kept)) << c.size;
        EXPECT_EQ(loaded.program, c.program) << c.size;
    }
}

TEST_F(PatchFiles, MidiFileOfCompleteDump)
{
    const Bytes dump = MakeDump(5, "Arp");
    const auto path = dir / "arp.mid";
    ASSERT_TRUE(PatchOf(dump).SaveAsMidiFile(path.string()));
    // The track length 0x0213 is 531: two bytes 78 F0, two length bytes, 523 dump bytes and four
    // for End of Track. The quantity 84 0B is 4 * 128 + 11 = 523. With 14 header bytes and 8 for
    // the track's own header, the file has 553.
    Bytes expected = {'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x60,
                      'M', 'T', 'r', 'k', 0x00, 0x00, 0x02, 0x13, 0x78, 0xF0, 0x84, 0x0B};
    expected.insert(expected.end(), dump.begin() + 1, dump.end());
    expected.insert(expected.end(), {0x70, 0xFF, 0x2F, 0x00});
    ASSERT_EQ(expected.size(), 553u);
    EXPECT_EQ(Read(path), expected);
}

TEST_F(PatchFiles, MidiFileOfEmptyPatch)
{
    const auto path = dir / "empty.mid";
    ASSERT_TRUE(VirusPatch().SaveAsMidiFile(path.string()));
    // Without a dump the SysEx event is left out entirely, so the track holds just the four End of
    // Track bytes.
    const Bytes expected = {'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00,
                            0x60, 'M', 'T', 'r', 'k', 0x00, 0x00, 0x00, 0x04, 0x70, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(Read(path), expected);
}

// The event's own F0 replaces the dump's first byte; its length counts the rest.
TEST_F(PatchFiles, MidiFileEventLengths)
{
    // The sizes sit on both sides of the steps in the quantity's width: 127 still fits one byte
    // (7F), 128 needs two (81 00) and 16384 needs three (81 80 00). For 200, the length 199 is 128
    // + 71, hence 81 47.
    const struct {
        size_t dumpSize;
        Bytes lengthQuantity;
    } cases[] = {{1, {0x00}}, {2, {0x01}}, {128, {0x7F}}, {129, {0x81, 0x00}}, {200, {0x81, 0x47}},
                 {16385, {0x81, 0x80, 0x00}}};
    for (const auto& c : cases) {
        Bytes dump(c.dumpSize);
        for (size_t i = 0; i < dump.size(); ++i)
            dump[i] = static_cast<uint8_t>(0x20 + i % 64);  // not F0 first: the event starts with F0 all the same
        const auto path = dir / ("len-" + std::to_string(c.dumpSize) + ".mid");
        ASSERT_TRUE(PatchOf(dump).SaveAsMidiFile(path.string()));
        const Bytes file = Read(path);
        // The 2 counts the delta time 0x78 and the F0; the 4 added below is End of Track. For 200
        // bytes this gives 2 + 2 + 199 = 203.
        const size_t event = 2 + c.lengthQuantity.size() + (c.dumpSize - 1);
        const size_t track = event + 4;
        ASSERT_EQ(file.size(), 22 + track) << c.dumpSize;
        // Bytes 18 to 21 hold the track length, most significant byte first. The parentheses
        // around the braced Bytes keep the macro from splitting it at its commas.
        EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 22),
                  (Bytes{uint8_t(track >> 24), uint8_t(track >> 16), uint8_t(track >> 8), uint8_t(track)}))
            << c.dumpSize;
        EXPECT_EQ(file[22], 0x78);
        EXPECT_EQ(file[23], 0xF0);
        EXPECT_EQ(Bytes(file.begin() + 24, file.begin() + 24 + c.lengthQuantity.size()), c.lengthQuantity)
            << c.dumpSize;
        // For the one-byte dump both ranges are empty, as its sole byte gave way to the event's
        // F0.
        EXPECT_EQ(Bytes(file.begin() + 24 + c.lengthQuantity.size(), file.end() - 4), Bytes(dump.begin() + 1, dump.end()))
            << c.dumpSize;
        EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{0x70, 0xFF, 0x2F, 0x00}));
        if (c.dumpSize == 200) {
            EXPECT_EQ(event, 203u);
        }
    }
}

TEST_F(PatchFiles, MissingFolderFailsAndLeavesNothing)
{
    // The parent folder is missing, so the stream does not open; saving must answer false without
    // creating the folder.
    const VirusPatch patch = PatchOf(MakeDump(1, "Gone"));
    const auto missing = dir / "no-such-folder";
    EXPECT_FALSE(patch.SaveToFile((missing / "p.viruspatch").string()));
    EXPECT_FALSE(patch.SaveAsMidiFile((missing / "p.mid").string()));
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_empty(dir));

    // Works on a copy so that the original can serve as the reference; a failed load returns
    // before SetData, which would otherwise rename the patch.
    VirusPatch kept = patch;
    EXPECT_FALSE(kept.LoadFromFile((dir / "missing.viruspatch").string()));
    EXPECT_FALSE(kept.LoadFromFile((missing / "p.viruspatch").string()));
    EXPECT_EQ(kept.data, patch.data);
    EXPECT_EQ(kept.GetName(), "Gone");
}

// A folder opens for reading but holds no bytes: it is no patch file and must not rename the
// patch "<none>" as an empty file does.
TEST_F(PatchFiles, FolderIsNoPatchFile)
{
    VirusPatch kept = PatchOf(MakeDump(1, "Kept"));
    EXPECT_FALSE(kept.LoadFromFile(dir.string()));
    EXPECT_EQ(kept.GetName(), "Kept");
    EXPECT_FALSE(kept.SaveToFile(dir.string()));
}

// A full disk must not be reported as a saved file.
TEST_F(PatchFiles, WriteErrorIsReported)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const VirusPatch patch = PatchOf(MakeDump(1, "Full"));
    // This device opens normally and fails on writing. Since a small write can stay in the
    // stream's buffer until close, WriteFile has to close first and check the stream afterwards.
    EXPECT_FALSE(patch.SaveToFile("/dev/full"));
    EXPECT_FALSE(patch.SaveAsMidiFile("/dev/full"));
}

}  // namespace
