// The editor's real modal windows on the X server, with nobody answering in the user's place:
// JUCE's file dialog, driven with the pointer and the keyboard as a user does, and the host
// closing the editor or the plug-in while a box or a dialog that a handler opened is on the
// screen.
#include <unistd.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "InactivePeer.h"
#include "LibrarianEditorSupport.h"
#include "VirusSimulator.h"

namespace {

using namespace librarian_test;
using virussim::VirusSimulator;

// The first descendant of `parent` that is a T.
template <typename T>
T* Find(juce::Component* parent)
{
    for (auto* child : parent->getChildren()) {
        if (auto* found = dynamic_cast<T*>(child))
            return found;
        if (auto* deeper = Find<T>(child))
            return deeper;
    }
    return nullptr;
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the open file dialog shows, read on the message thread.
struct DialogView {
    bool open = false;
    std::string title;
    uint32_t background = 0;
    bool saveMode = false;
    std::string folder;
    std::vector<bool> suitable;     // for the names asked about, in order
    juce::Point<int> filenameBox;  // its centre on the screen
};

class LibrarianEditorModal : public EditorWindowTest {
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        folder = ::testing::TempDir() + "torvo-librarian-dialog-" + std::to_string(getpid());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        previous = std::filesystem::current_path();
        // The dialog starts in the process's current folder.
        std::filesystem::current_path(folder);
        ASSERT_TRUE(window->IdleUntil([&] { return Row(15).importEnabled; }));
    }
    void TearDown() override
    {
        EditorWindowTest::TearDown();
        if (!previous.empty())
            std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }

    DialogView Dialog(const std::vector<std::string>& names = {})
    {
        return OnMessageThread([&] {
            DialogView view;
            auto* dialog = dynamic_cast<juce::FileChooserDialogBox*>(juce::Component::getCurrentlyModalComponent());
            if (dialog == nullptr || !dialog->isShowing())
                return view;
            auto* browser = Find<juce::FileBrowserComponent>(dialog);
            if (browser == nullptr)
                return view;
            view.open = true;
            view.title = dialog->getName().toStdString();
            view.background = dialog->getBackgroundColour().getARGB();
            view.saveMode = browser->isSaveMode();
            view.folder = browser->getRoot().getFullPathName().toStdString();
            for (const auto& name : names)
                view.suitable.push_back(browser->isFileSuitable(browser->getRoot().getChildFile(name)));
            for (auto* child : browser->getChildren())
                if (auto* box = dynamic_cast<juce::TextEditor*>(child))
                    view.filenameBox = box->localPointToGlobal(box->getLocalBounds().getCentre());
            return view;
        });
    }

    bool AnyModalComponent()
    {
        return OnMessageThread([] { return juce::Component::getCurrentlyModalComponent() != nullptr; });
    }

    // Clicks into the dialog's file name box and types `name`, then Return. The box is found
    // where it is at each click, and clicked again until it has the keyboard focus (on a loaded
    // machine the first click can come before the dialog takes input).
    void TypeFileName(const DialogView&, const std::string& name)
    {
        auto focused = [&] {
            return OnMessageThread([] {
                auto* box = dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent());
                return box != nullptr && box->findParentComponentOfClass<juce::FileBrowserComponent>() != nullptr;
            });
        };
        for (int attempt = 0; attempt < 3 && !focused(); ++attempt) {
            const juce::Point<int> at = InWindow(Dialog().filenameBox);
            window->Click(at.x, at.y);
            window->IdleUntil(focused, std::chrono::milliseconds(1000));
        }
        ASSERT_TRUE(focused()) << "the file name box did not take the keyboard focus";
        for (const char c : name)
            window->TypeKey(c == '.' ? XK_period : static_cast<unsigned long>(c));
        window->TypeKey(XK_Return);
    }

    // Logs the editor's deletion (on the message thread) from now on.
    void WatchTheEditor()
    {
        struct Watcher : juce::ComponentListener {
            explicit Watcher(EventLog& l) : log(l) {}
            void componentBeingDeleted(juce::Component&) override { log.Add("editor deleted"); }
            EventLog& log;
        };
        watcher = std::make_unique<Watcher>(log);
        HALCYR::RunOnMessageThread([&] { Editor()->addComponentListener(watcher.get()); });
    }

    // Outlives the plug-in and its editor, which write into it until they are gone.
    EventLog log;
    std::string folder;
    std::filesystem::path previous;
    std::unique_ptr<juce::ComponentListener> watcher;
};

// The real dialog, as a user meets it: the export dialog in save mode offering folders,
// ".viruspatch" and ".mid" files in any letter case, a name typed and confirmed with Return;
// then the import dialog in open mode, which offers no MIDI files, reading a file back.
TEST_F(LibrarianEditorModal, TheRealDialogExportsAndImportsWhatTheUserTypes)
{
    const Bytes dump = VirusSimulator::Dump(3);
    librarian->SetPatch(0, PatchOf(dump));
    const std::vector<std::string> names = {"a.viruspatch", "b.mid", "C.MID", "D.VirusPatch", "e.txt", "f"};

    Press(0, exportColumn);
    DialogView dialog;
    ASSERT_TRUE(window->IdleUntil([&] { return (dialog = Dialog(names)).open; })) << "no dialog appeared";
    EXPECT_EQ(dialog.title, "Export patch");
    EXPECT_EQ(dialog.background, 0xFFB8B8B8u);
    EXPECT_TRUE(dialog.saveMode);
    EXPECT_EQ(std::filesystem::path(dialog.folder), std::filesystem::current_path());
    EXPECT_EQ(dialog.suitable, (std::vector<bool>{true, true, true, true, false, false}));
    TypeFileName(dialog, "typed.mid");
    ASSERT_TRUE(window->IdleUntil([&] { return ReadFile(folder + "/typed.mid").size() == 553; }))
        << "the confirmed name was not written as a MIDI file";
    EXPECT_TRUE(window->IdleUntil([&] { return !AnyModalComponent(); }));
    const Bytes written = ReadFile(folder + "/typed.mid");
    EXPECT_EQ(Bytes(written.begin() + 26, written.end() - 4), Bytes(dump.begin() + 1, dump.end()));

    {
        std::ofstream raw(folder + "/back.viruspatch", std::ios::binary);
        raw.write(reinterpret_cast<const char*>(dump.data()), static_cast<std::streamsize>(dump.size()));
    }
    Press(4, importColumn);
    ASSERT_TRUE(window->IdleUntil([&] { return (dialog = Dialog(names)).open; })) << "no import dialog appeared";
    EXPECT_EQ(dialog.title, "Export patch");
    EXPECT_FALSE(dialog.saveMode);
    EXPECT_EQ(dialog.suitable, (std::vector<bool>{true, false, false, true, false, false}));
    TypeFileName(dialog, "back.viruspatch");
    EXPECT_TRUE(ShowsName(4, VirusSimulator::PatchName(3)));
    EXPECT_EQ(librarian->GetPatch(4).data, dump);
    EXPECT_TRUE(window->IdleUntil([&] { return !AnyModalComponent(); }));
}

// The host closes while the box of a port choice is open: the input failed to open, its box is
// on the screen, and the handler has yet to open the output, send the sequencer-mode message
// and show the second box. The box ends, the handler runs to its end, and only then does the
// editor go, and the plug-in after it.
class ClosingDuringABox : public LibrarianEditorModal {
protected:
    void OpenTheInputsBox()
    {
        ASSERT_NO_FATAL_FAILURE(Choose(false, synth->InputPortName()));
        ASSERT_TRUE(window->IdleUntil([&] { return librarian->IsOutputOpen(); }));
        ASSERT_TRUE(synth->WaitForReceived(1));
        librarian->log = &log;
        librarian->SetProbe([&](const Bytes& message) { log.Add("sent " + std::to_string(message.size())); });
        WatchTheEditor();
        ASSERT_NO_FATAL_FAILURE(Choose(true, peer.OutputPortName()));
        ASSERT_TRUE(window->IdleUntil([&] {
            return OnMessageThread([] {
                auto* box = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
                return box != nullptr && box->isShowing();
            });
        })) << "the input's box did not appear";
        EXPECT_EQ(log.Events(), std::vector<std::string>{});
    }

    librarian_test::InactivePeer peer;
};

TEST_F(ClosingDuringABox, TheEditorGoesOnceTheHandlerHasReturned)
{
    ASSERT_NO_FATAL_FAILURE(OpenTheInputsBox());
    window->CloseEditor();
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"sent 11", "editor deleted"}));
    EXPECT_FALSE(AnyModalComponent());
    EXPECT_FALSE(librarian->IsInputOpen());
    EXPECT_TRUE(librarian->IsOutputOpen());
    EXPECT_EQ(librarian->GetInputPortName(), peer.OutputPortName());
    // The plug-in carries on, and a new editor shows where things stand.
    window->OpenEditor();
    EXPECT_TRUE(window->IdleUntil([&] { return Editor() != nullptr && Row(0).send && !Row(0).recv; }));
}

TEST_F(ClosingDuringABox, ThePluginGoesOnceTheHandlerHasReturned)
{
    ASSERT_NO_FATAL_FAILURE(OpenTheInputsBox());
    plugin->Close();
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"sent 11", "editor deleted", "plug-in deleted"}));
    EXPECT_TRUE(window->Children().empty());
}

// The same for the file dialog: it ends as if cancelled, and nothing is written.
TEST_F(LibrarianEditorModal, ClosingDuringTheFileDialogCancelsIt)
{
    struct Case {
        const char* what;
        bool closePlugin;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"the editor", false, {"editor deleted"}},
        {"the plug-in", true, {"editor deleted", "plug-in deleted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (plugin->Effect() == nullptr) {  // the plug-in closed in the case before
            ASSERT_NO_FATAL_FAILURE(OpenPluginAndEditor());
        } else {
            window->OpenEditor();
        }
        ASSERT_TRUE(window->IdleUntil([&] { return Editor() != nullptr && Row(2).exportEnabled; }));
        log.Clear();
        librarian->log = &log;
        WatchTheEditor();
        Press(2, exportColumn);
        ASSERT_TRUE(window->IdleUntil([&] { return Dialog().open; })) << "no dialog appeared";
        if (c.closePlugin)
            plugin->Close();
        else
            window->CloseEditor();
        EXPECT_EQ(log.Events(), c.events);
        if (!c.closePlugin) {
            EXPECT_FALSE(AnyModalComponent());
        }
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}

}  // namespace
