// Export and Import in TorvoVirusTi's editor: the buttons pressed through the X server, the
// file dialog answered in the user's place (FileDialogAnswerer) or, once, JUCE's real dialog on
// the X server, cancelled with the pointer; failures reach the error box (ErrorBoxRecorder).
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ErrorBoxRecorder.h"
#include "FileDialogAnswerer.h"
#include "VirusSimulator.h"
#include "VirusTiEditorSupport.h"

namespace {

using namespace virusti_editor_test;
using virussim::VirusSimulator;

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class VirusTiEditorFiles : public EditorWindowTest {
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        folder = ::testing::TempDir() + "torvo-virus-ti-files-" + std::to_string(getpid());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        dialogs = std::make_unique<testing_support::FileDialogAnswerer>();
    }
    void TearDown() override
    {
        EditorWindowTest::TearDown();
        dialogs.reset();
        std::filesystem::remove_all(folder);
    }

    // Presses a button and waits until the editor has handled the press (its dialog answered).
    void PressAndWait(const juce::Rectangle<int>& button, size_t requestsBefore)
    {
        Press(button);
        ASSERT_TRUE(window->IdleUntil([&] { return dialogs->Requests().size() > requestsBefore; }))
            << "no dialog was asked for";
        window->Idle(std::chrono::milliseconds(50));
    }

    std::string folder;
    std::unique_ptr<testing_support::FileDialogAnswerer> dialogs;  // null: the real dialogs
    testing_support::ErrorBoxRecorder boxes;
};

// A complete single dump exported and imported back gives the same bytes, name and program;
// the import replaces the plug-in's patch, moves no knob and sends nothing.
TEST_F(VirusTiEditorFiles, ExportThenImportRoundTripsACompleteDump)
{
    const Bytes dump = VirusSimulator::Dump(3);
    SetPatch(dump);
    const std::string path = folder + "/mine.viruspatch";
    dialogs->Answer(path);
    ASSERT_NO_FATAL_FAILURE(PressAndWait(kExport, 0));
    EXPECT_EQ(ReadFile(path), dump);

    SetPatch(VirusSimulator::Dump(7));
    ASSERT_TRUE(window->IdleUntil([&] { return NameShown() == VirusSimulator::PatchName(7); }));
    for (int i = 0; i < kVirusParameterCount; i += 7)
        plugin->SetParameter(i, 0.5f);
    ASSERT_TRUE(window->IdleUntil([&] { return KnobValues() == ParameterValues(); }));
    const std::vector<float> values = ParameterValues();
    virus->ClearSent();
    plugin->ClearRecords();

    dialogs->Answer(path);
    ASSERT_NO_FATAL_FAILURE(PressAndWait(kImport, 1));
    const VirusPatch imported = Patch();
    EXPECT_EQ(imported.data, dump);
    EXPECT_EQ(imported.GetName(), VirusSimulator::PatchName(3));
    EXPECT_EQ(imported.program, 3);
    EXPECT_TRUE(window->IdleUntil([&] { return NameShown() == VirusSimulator::PatchName(3); })) << NameShown();
    window->Idle(std::chrono::milliseconds(200));
    EXPECT_EQ(ParameterValues(), values);
    EXPECT_EQ(KnobValues(), values);
    EXPECT_TRUE(virus->Sent().empty());
    EXPECT_TRUE(plugin->AutomateCalls().empty());
    EXPECT_TRUE(boxes.Boxes().empty());

    for (const auto& request : dialogs->Requests()) {
        EXPECT_EQ(request.title, "Choose your patch");
        EXPECT_EQ(request.patterns, "*.viruspatch");
        EXPECT_FALSE(request.save) << "both use the open-file dialog";
    }
}

// Failing files show one box and change nothing; a cancelled dialog shows none.
TEST_F(VirusTiEditorFiles, FailuresShowTheirBoxAndCancellingDoesNothing)
{
    struct Case {
        const char* what;
        juce::Rectangle<int> button;
        std::string answer;  // empty: cancelled
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"export into a missing folder", kExport, folder + "/missing/x.viruspatch", {"Failed saving file."}},
        {"export over a folder", kExport, folder, {"Failed saving file."}},
        {"import of a missing file", kImport, folder + "/none.viruspatch", {"Failed importing file."}},
        {"import of a folder", kImport, folder, {"Failed importing file."}},
        {"export cancelled", kExport, "", {}},
        {"import cancelled", kImport, "", {}},
    };
    const Bytes dump = VirusSimulator::Dump(5);
    SetPatch(dump);
    size_t requests = 0, shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.answer.empty())
            dialogs->Answer(c.answer);
        ASSERT_NO_FATAL_FAILURE(PressAndWait(c.button, requests++));
        const auto seen = boxes.Boxes();
        ASSERT_EQ(seen.size(), shown + c.boxes.size());
        for (size_t k = 0; k < c.boxes.size(); ++k) {
            EXPECT_EQ(seen[shown + k].title, "Error");
            EXPECT_EQ(seen[shown + k].text, c.boxes[k]);
            EXPECT_TRUE(seen[shown + k].onMessageThread);
        }
        shown = seen.size();
        EXPECT_EQ(Patch().data, dump);
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a file was left behind";
    }
    EXPECT_TRUE(virus->Sent().empty());
}

// JUCE's own dialog stands in for the system's where neither zenity nor kdialog is installed:
// "Choose your patch" in open mode, in the user's home folder, offering only patch files.
// Cancelled with its button, it leaves everything as it was.
TEST_F(VirusTiEditorFiles, TheRealDialogCancelledChangesNothing)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the system's own dialog is installed here, and no test answers it";
    dialogs.reset();

    SetPatch(VirusSimulator::Dump(2));
    const auto cwd = std::filesystem::current_path();
    Press(kImport);
    struct DialogView {
        bool open = false;
        std::string title;
        bool saveMode = true;
        std::string folder;
        bool offersPatch = false, offersText = false;
        juce::Point<int> cancel;
    };
    auto look = [&] {
        return OnMessageThread([&] {
            DialogView view;
            auto* dialog = dynamic_cast<juce::FileChooserDialogBox*>(juce::Component::getCurrentlyModalComponent());
            if (dialog == nullptr || !dialog->isShowing())
                return view;
            auto* browser = Find<juce::FileBrowserComponent>(dialog, [](auto&) { return true; });
            auto* cancel = Find<juce::TextButton>(dialog, [](juce::TextButton& b) { return b.getButtonText() == "Cancel"; });
            if (browser == nullptr || cancel == nullptr)
                return view;
            view.open = true;
            view.title = dialog->getName().toStdString();
            view.saveMode = browser->isSaveMode();
            view.folder = browser->getRoot().getFullPathName().toStdString();
            view.offersPatch = browser->isFileSuitable(browser->getRoot().getChildFile("a.viruspatch"));
            view.offersText = browser->isFileSuitable(browser->getRoot().getChildFile("a.txt"));
            view.cancel = CentreOf(cancel);
            return view;
        });
    };
    DialogView dialog;
    ASSERT_TRUE(window->IdleUntil([&] { return (dialog = look()).open; })) << "no dialog appeared";
    EXPECT_EQ(dialog.title, "Choose your patch");
    EXPECT_FALSE(dialog.saveMode);
    EXPECT_EQ(dialog.folder,
              juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().toStdString());
    EXPECT_TRUE(dialog.offersPatch);
    EXPECT_FALSE(dialog.offersText);

    // The editor goes on meanwhile: its timer still shows the patch.
    SetPatch(VirusSimulator::Dump(8));
    EXPECT_TRUE(window->IdleUntil([&] { return NameShown() == VirusSimulator::PatchName(8); }));

    // Where Cancel is now (the dialog may have been laid out again since), clicked; on a loaded
    // machine the first click can come before the dialog takes input, so a few tries.
    auto closed = [&] {
        return window->IdleUntil(
            [&] { return OnMessageThread([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }); },
            std::chrono::milliseconds(1000));
    };
    bool cancelled = false;
    for (int attempt = 0; attempt < 3 && !cancelled; ++attempt) {
        const DialogView now = look();
        if (!now.open) {  // gone since the last try
            cancelled = closed();
            break;
        }
        const juce::Point<int> at = InWindow(now.cancel);
        window->Click(at.x, at.y);
        cancelled = closed();
    }
    EXPECT_TRUE(cancelled) << "the dialog is still open";
    window->Idle(std::chrono::milliseconds(100));
    EXPECT_EQ(Patch().data, VirusSimulator::Dump(8));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(std::filesystem::current_path(), cwd);
}

}  // namespace
