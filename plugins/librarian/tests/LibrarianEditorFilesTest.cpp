// A row's Export and Import buttons, pressed in the host's window, with a test answering the
// file dialog in the user's place: the file written for each kind of name, what the dialogs
// ask, the rows that imports fill, and the boxes for files that cannot be written or read.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ErrorBoxRecorder.h"
#include "FileDialogAnswerer.h"
#include "LibrarianEditorSupport.h"
#include "VirusSimulator.h"

namespace {

using namespace librarian_test;
using testing_support::ErrorBoxRecorder;
using testing_support::FileDialogAnswerer;
using virussim::VirusSimulator;

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The Standard MIDI File of one complete dump.
Bytes MidiFileOf(const Bytes& dump)
{
    Bytes file = {0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x60,
                  0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x02, 0x13, 0x78, 0xF0, 0x84, 0x0B};
    file.insert(file.end(), dump.begin() + 1, dump.end());
    file.insert(file.end(), {0x70, 0xFF, 0x2F, 0x00});
    return file;
}

class LibrarianEditorFiles : public EditorWindowTest {
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        folder = ::testing::TempDir() + "torvo-librarian-files-" + std::to_string(getpid()) + "/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(window->IdleUntil([&] { return Row(15).importEnabled; }));
    }
    void TearDown() override
    {
        EditorWindowTest::TearDown();
        std::filesystem::remove_all(folder);
    }

    // Presses the button and returns once the dialog has been answered and the action is over.
    void PressAndWait(int row, Column column, const FileDialogAnswerer& answerer)
    {
        const size_t before = answerer.Requests().size();
        Press(row, column);
        ASSERT_TRUE(window->IdleUntil([&] { return answerer.Requests().size() > before; })) << "no dialog";
        Drain();
    }

    std::string folder;
};

TEST_F(LibrarianEditorFiles, ExportWritesAMidiFileOnlyForTheExactExtensionMid)
{
    const Bytes dump = VirusSimulator::Dump(6);
    librarian->SetPatch(6, PatchOf(dump));
    struct Case {
        const char* name;
        bool midiFile;
    };
    const Case cases[] = {
        {"patch.viruspatch", false},
        {"patch.mid", true},
        {"patch.MID", false},
        {"patch.Mid", false},
        {"without extension", false},
        {"patch.mid.txt", false},
        {"folder.mid.d/patch", false},
    };
    FileDialogAnswerer answerer;
    std::filesystem::create_directories(folder + "folder.mid.d");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + c.name;
        answerer.Answer(path);
        ASSERT_NO_FATAL_FAILURE(PressAndWait(6, exportColumn, answerer));
        EXPECT_EQ(ReadFile(path), c.midiFile ? MidiFileOf(dump) : dump);
        EXPECT_EQ(ReadFile(path).size(), c.midiFile ? 553u : 524u);
    }
    // Exactly the names given: no extension added anywhere.
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, std::size(cases));

    for (const auto& request : answerer.Requests()) {
        EXPECT_EQ(request.title, "Export patch");
        EXPECT_EQ(request.instructions, "Choose a file name for your patch.");
        EXPECT_EQ(request.patterns, "*.viruspatch;*.mid");
        EXPECT_TRUE(request.save);
    }
    EXPECT_EQ(librarian->GetPatch(6).data, dump);
    EXPECT_EQ(synth->ReceivedCount(), 0u) << "exporting sends nothing";
}

// An empty slot exports empty files: no bytes as raw SysEx, a track without event as MIDI.
TEST_F(LibrarianEditorFiles, AnEmptySlotExportsEmptyFiles)
{
    FileDialogAnswerer answerer;
    answerer.Answer(folder + "empty.viruspatch");
    ASSERT_NO_FATAL_FAILURE(PressAndWait(0, exportColumn, answerer));
    answerer.Answer(folder + "empty.mid");
    ASSERT_NO_FATAL_FAILURE(PressAndWait(0, exportColumn, answerer));
    EXPECT_TRUE(std::filesystem::exists(folder + "empty.viruspatch"));
    EXPECT_EQ(ReadFile(folder + "empty.viruspatch"), Bytes{});
    EXPECT_EQ(ReadFile(folder + "empty.mid"),
              (Bytes{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00,
                     0x60, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x04, 0x70, 0xFF, 0x2F, 0x00}));
}

TEST_F(LibrarianEditorFiles, ImportFillsTheRowAndSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulator());
    const Bytes dump = MakeDump(11, "Imported");
    WriteFile(folder + "any.name", dump);
    FileDialogAnswerer answerer;
    answerer.Answer(folder + "any.name");
    ASSERT_NO_FATAL_FAILURE(PressAndWait(1, importColumn, answerer));
    EXPECT_TRUE(ShowsName(1, "Imported"));
    EXPECT_EQ(librarian->GetPatch(1).data, dump);
    EXPECT_EQ(librarian->GetPatch(1).program, 11);
    ASSERT_EQ(answerer.Requests().size(), 1u);
    const HALCYR::FileDialogRequest request = answerer.Requests()[0];
    EXPECT_EQ(request.title, "Export patch") << "the import dialog carries the export dialog's texts";
    EXPECT_EQ(request.instructions, "Choose a file name for your patch.");
    EXPECT_EQ(request.patterns, "*.viruspatch");
    EXPECT_FALSE(request.save);

    // Whatever the file holds: a short one is a patch without a name (the import reads into a
    // new patch, so nothing of the slot's old one stays), an empty one is named "<none>".
    WriteFile(folder + "short", Bytes{0xF0, 0x01, 0xF7});
    answerer.Answer(folder + "short");
    ASSERT_NO_FATAL_FAILURE(PressAndWait(1, importColumn, answerer));
    EXPECT_TRUE(window->IdleUntil([&] { return librarian->GetPatch(1).data == Bytes{0xF0, 0x01, 0xF7}; }));
    EXPECT_TRUE(ShowsName(1, ""));
    WriteFile(folder + "empty", Bytes{});
    answerer.Answer(folder + "empty");
    ASSERT_NO_FATAL_FAILURE(PressAndWait(1, importColumn, answerer));
    EXPECT_TRUE(ShowsName(1, "<none>"));

    window->Idle(std::chrono::milliseconds(100));
    EXPECT_EQ(synth->ReceivedCount(), 0u) << "importing sends nothing";
}

// A name of bytes above 0x7F (a file that is no Virus dump) is shown character for byte.
TEST_F(LibrarianEditorFiles, AnImportedNameOfEightBitBytesIsShownByteForByte)
{
    Bytes dump = MakeDump(0, "");
    const uint8_t name[] = {'A', 0xE9, 0xFF, 0x80, 'z'};
    std::copy(std::begin(name), std::end(name), dump.begin() + 249);
    WriteFile(folder + "odd.viruspatch", dump);
    FileDialogAnswerer answerer;
    answerer.Answer(folder + "odd.viruspatch");
    ASSERT_NO_FATAL_FAILURE(PressAndWait(9, importColumn, answerer));
    EXPECT_TRUE(ShowsName(9, "A\xc3\xa9\xc3\xbf\xc2\x80z"));  // U+00E9, U+00FF, U+0080 in UTF-8
}

TEST_F(LibrarianEditorFiles, FilesThatCannotBeWrittenOrReadShowTheirBoxes)
{
    const Bytes dump = VirusSimulator::Dump(2);
    librarian->SetPatch(2, PatchOf(dump));
    ErrorBoxRecorder boxes;
    FileDialogAnswerer answerer;
    for (const char* name : {"missing/patch.viruspatch", "missing/patch.mid"}) {
        answerer.Answer(folder + name);
        ASSERT_NO_FATAL_FAILURE(PressAndWait(2, exportColumn, answerer));
    }
    answerer.Answer(folder + "not there.viruspatch");
    ASSERT_NO_FATAL_FAILURE(PressAndWait(2, importColumn, answerer));
    answerer.Answer(folder);  // a folder cannot be read as a patch either
    ASSERT_NO_FATAL_FAILURE(PressAndWait(2, importColumn, answerer));

    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 4u);
    const char* const texts[] = {"Failed saving file.", "Failed saving file.", "Failed importing file.",
                                 "Failed importing file."};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(shown[i].title, "Error");
        EXPECT_EQ(shown[i].text, texts[i]);
        EXPECT_TRUE(shown[i].onMessageThread);
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "missing"));
    EXPECT_EQ(librarian->GetPatch(2).data, dump);
    // The patch was stored behind the editor's back: the row shows it from a refresh on, which a
    // loaded machine may not have reached even after four dialogs.
    EXPECT_TRUE(ShowsName(2, VirusSimulator::PatchName(2)));
}

TEST_F(LibrarianEditorFiles, CancellingEitherDialogChangesNothing)
{
    const Bytes dump = VirusSimulator::Dump(4);
    librarian->SetPatch(4, PatchOf(dump));
    ErrorBoxRecorder boxes;
    FileDialogAnswerer answerer;  // nothing queued: every dialog is cancelled
    ASSERT_NO_FATAL_FAILURE(PressAndWait(4, exportColumn, answerer));
    ASSERT_NO_FATAL_FAILURE(PressAndWait(4, importColumn, answerer));
    EXPECT_EQ(answerer.Requests().size(), 2u);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(librarian->GetPatch(4).data, dump);
    // The patch was stored behind the editor's back: the row shows it from the editor's next
    // refresh on, which a loaded machine may not have reached yet.
    EXPECT_TRUE(ShowsName(4, VirusSimulator::PatchName(4)));
}

// An import into a row whose last request failed stores the patch, and the row still says
// the request failed.
TEST_F(LibrarianEditorFiles, ImportIntoAFailedRowStoresThePatchButTheRowStillShowsFailed)
{
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulator());
    ErrorBoxRecorder boxes;
    librarian->SetFailing(true);
    Press(7, recvColumn);
    ASSERT_TRUE(ShowsName(7, "< failed >"));
    librarian->SetFailing(false);
    const Bytes dump = MakeDump(7, "Imported");
    WriteFile(folder + "seven.viruspatch", dump);
    FileDialogAnswerer answerer;
    answerer.Answer(folder + "seven.viruspatch");
    ASSERT_NO_FATAL_FAILURE(PressAndWait(7, importColumn, answerer));
    EXPECT_EQ(librarian->GetPatch(7).data, dump);
    window->Idle(std::chrono::milliseconds(100));
    EXPECT_EQ(RowName(7), "< failed >");
    EXPECT_EQ(boxes.Boxes().size(), 1u) << "only the request's box";
}

}  // namespace
