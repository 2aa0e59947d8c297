// The editor's file dialog as the system's own: JUCE runs zenity when it finds one on PATH, and
// this test puts a stand-in there that records how it was started and answers like the user
// (a chosen file, or cancel). JUCE decides once per process whether zenity is there, so these
// tests have an executable of their own, in which no other dialog is shown.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ErrorBoxRecorder.h"
#include "VirusSimulator.h"
#include "VirusTiEditorSupport.h"

namespace {

using namespace virusti_editor_test;
using virussim::VirusSimulator;

// A missing file gives an empty list, because the stream fails to open and the first getline
// fails. A caller can therefore poll for a log that is not written yet.
std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Makes a folder with bin for the script and work as the current folder, both in place before the
// base fixture's SetUp runs.
class VirusTiEditorNativeDialog : public EditorWindowTest {
protected:
    void SetUp() override
    {
        folder = ::testing::TempDir() + "torvo-virus-ti-zenity-" + std::to_string(getpid());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "/bin");
        std::filesystem::create_directories(folder + "/work");
        const std::string zenity = folder + "/bin/zenity";
        {
            std::ofstream script(zenity);
            script << "#!/bin/sh\n"
                      "{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > \"$TORVO_FAKE_ZENITY_LOG\"\n"
                      "[ -n \"$TORVO_FAKE_ZENITY_ANSWER\" ] || exit 1\n"
                      "echo \"$TORVO_FAKE_ZENITY_ANSWER\"\n";
        }
        // A new file from ofstream has no execute permission, and without it the script could not
        // be started.
        chmod(zenity.c_str(), 0755);
        const char* path = std::getenv("PATH");
        // In front of the old PATH, so the script is found before an installed zenity.
        setenv("PATH", (folder + "/bin:" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
        setenv("TORVO_FAKE_ZENITY_LOG", (folder + "/zenity.log").c_str(), 1);
        // The host's current folder, which the dialog must leave as it is.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder + "/work");
        EditorWindowTest::SetUp();
    }
    void TearDown() override
    {
        EditorWindowTest::TearDown();
        // Leaves the work folder before the tree that contains it is deleted.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }

    std::string folder;
    std::filesystem::path previous;
    testing_support::ErrorBoxRecorder boxes;
};

TEST_F(VirusTiEditorNativeDialog, ImportsWhatTheSystemsDialogAnswersAndKeepsTheCurrentFolder)
{
    ASSERT_TRUE(juce::FileChooser::isPlatformDialogAvailable()) << "JUCE did not find the stand-in zenity";
    const Bytes dump = VirusSimulator::Dump(11);
    const std::string file = folder + "/chosen.viruspatch";
    // The temporary stream closes at the end of the statement, so the dump is on disk before the
    // import reads it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(dump.data()), std::streamsize(dump.size()));
    const std::string home = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().toStdString();
    const std::filesystem::path cwd = std::filesystem::current_path();
    // If both were the same folder, the checks on the log's first line and on the kept current
    // folder could not tell them apart.
    ASSERT_NE(cwd, std::filesystem::path(home));

    struct Case {
        const char* what;
        std::string answer;
        Bytes patch;
    };
    const Bytes before = VirusSimulator::Dump(1);
    SetPatch(before);
    // Cancelling comes first, while the patch is still Dump(1); afterwards the chosen file must
    // replace it with Dump(11).
    const Case cases[] = {
        {"cancelled", "", before},
        {"chosen", file, dump},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A log from the previous round would end the wait below at once.
        std::filesystem::remove(folder + "/zenity.log");
        setenv("TORVO_FAKE_ZENITY_ANSWER", c.answer.c_str(), 1);
        Press(kImport);
        ASSERT_TRUE(window->IdleUntil([&] { return Lines(folder + "/zenity.log").size() > 1; }))
            << "zenity was not started";
        // In the cancelled case the patch already matches, so this pause gives a wrong import time
        // to show.
        window->Idle(std::chrono::milliseconds(200));
        EXPECT_TRUE(window->IdleUntil([&] { return Patch().data == c.patch; }));
        EXPECT_EQ(std::filesystem::current_path(), cwd) << "the dialog changed the process's current folder";

        const std::vector<std::string> lines = Lines(folder + "/zenity.log");
        EXPECT_EQ(lines[0], home) << "zenity starts in the user's home folder";
        const std::vector<std::string> args(lines.begin() + 1, lines.end());
        for (const char* wanted : {"--file-selection", "--title=Choose your patch", "--file-filter=*.viruspatch"})
            EXPECT_NE(std::find(args.begin(), args.end(), wanted), args.end()) << wanted;
        EXPECT_EQ(std::find(args.begin(), args.end(), "--save"), args.end());
    }
    EXPECT_TRUE(window->IdleUntil([&] { return NameShown() == VirusSimulator::PatchName(11); }));
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
