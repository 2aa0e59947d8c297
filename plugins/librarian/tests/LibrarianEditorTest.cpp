// The librarian's editor in the headless host's window, against the simulated synthesizer:
// what a new instance shows and where, choosing the ports, receiving and sending a row's patch,
// failed requests, several editors on one plug-in, and the reopening that a restored state's
// port names cause when the editor first paints.
#include <cstring>
#include <filesystem>

#include "DeliverablePaths.h"
#include "ErrorBoxRecorder.h"
#include "LibrarianEditorSupport.h"
#include "StdoutCapture.h"
#include "VirusSimulator.h"

namespace {

using namespace librarian_test;
using virussim::VirusSimulator;

using LibrarianEditor = EditorWindowTest;

TEST_F(LibrarianEditor, ANewInstanceShowsEmptyRowsNoSelectionAndOnlyTheFileButtons)
{
    ASSERT_TRUE(window->IdleUntil([&] { return Row(15).importEnabled; }));
    window->Idle(std::chrono::milliseconds(200));  // several paints, each with its Refresh
    for (int k = 0; k < 16; ++k) {
        const RowView row = Row(k);
        EXPECT_EQ(row.name, "") << k;
        EXPECT_FALSE(row.recv) << k;
        EXPECT_FALSE(row.send) << k;
        EXPECT_TRUE(row.exportEnabled) << k;
        EXPECT_TRUE(row.importEnabled) << k;
    }
    EXPECT_EQ(Selected(true), "");
    EXPECT_EQ(Selected(false), "");
    // The selectors offer the system's ports, the simulator's among them.
    const bool offered = OnMessageThread([&] {
        auto has = [](juce::ComboBox* combo, const std::string& name) {
            for (int i = 0; i < combo->getNumItems(); ++i)
                if (combo->getItemText(i).toStdString() == name && combo->getItemId(i) == i + 1)
                    return true;
            return false;
        };
        return has(Selector(true), synth->OutputPortName()) && has(Selector(false), synth->InputPortName());
    });
    EXPECT_TRUE(offered);
    EXPECT_FALSE(librarian->IsInputOpen());
    EXPECT_FALSE(librarian->IsOutputOpen());
    EXPECT_EQ(synth->ReceivedCount(), 0u);
}

// Every child where the layout puts it, with its kind, name and text; the background behind.
TEST_F(LibrarianEditor, TheLayoutIsFixedAtItsBounds)
{
    struct Expected {
        std::string kind, name, text;
        juce::Rectangle<int> bounds;
    };
    std::vector<Expected> expected;
    for (int k = 0; k < 16; ++k) {
        const int y = RowTop(k);
        expected.push_back({"name box", "", "", {10, y, 90, 20}});
        expected.push_back({"button", "yo", "Recv", {110, y, 50, 20}});
        expected.push_back({"button", "yo2", "Send", {170, y, 50, 20}});
        expected.push_back({"button", "yo2", "Export", {230, y, 50, 20}});
        expected.push_back({"button", "yo2", "Import", {290, y, 50, 20}});
    }
    expected.push_back({"label", "", "Virus MIDI input:", {10, 394, 105, 25}});
    expected.push_back({"selector", "yo3", "", {120, 394, 200, 20}});
    expected.push_back({"label", "", "Virus MIDI output:", {10, 418, 105, 25}});
    expected.push_back({"selector", "yo3", "", {120, 418, 200, 20}});
    expected.push_back({"label", "", "Torvo Morvane z388", {10, 442, 140, 25}});

    HALCYR::RunOnMessageThread([&] {
        VirusEditor* editor = Editor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 400, 500));
        ASSERT_EQ(editor->getNumChildComponents(), static_cast<int>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            const Expected& e = expected[i];
            juce::Component* child = editor->getChildComponent(static_cast<int>(i));
            SCOPED_TRACE(e.kind + " " + e.text + " at y " + std::to_string(e.bounds.getY()));
            std::string kind, text;
            if (auto* box = dynamic_cast<juce::TextEditor*>(child)) {
                kind = "name box";
                EXPECT_TRUE(box->isReadOnly());
                EXPECT_EQ(box->getPasswordCharacter(), 0);
            } else if (auto* button = dynamic_cast<juce::TextButton*>(child)) {
                kind = "button";
                text = button->getButtonText().toStdString();
                EXPECT_EQ(button->getTooltip(), juce::String());
            } else if (auto* label = dynamic_cast<juce::DrawableText*>(child)) {
                kind = "label";
                text = label->getText().toStdString();
                EXPECT_EQ(label->getFont().getHeight(), 16.0f);
                EXPECT_EQ(label->getColour(), juce::Colours::black);
            } else if (dynamic_cast<juce::ComboBox*>(child) != nullptr) {
                kind = "selector";
            }
            EXPECT_EQ(kind, e.kind);
            EXPECT_EQ(child->getName().toStdString(), e.name);
            EXPECT_EQ(text, e.text);
            EXPECT_EQ(child->getBounds(), e.bounds);
            EXPECT_TRUE(child->isVisible());
        }
    });

    editor_testing::Screenshot shot;
    const std::string path = ::testing::TempDir() + "torvo-librarian-layout-" + std::to_string(getpid()) + ".png";
    // The first paint may still be on its way.
    auto background = [](const editor_testing::Screenshot& s, int x, int y) {
        const uint8_t* p = s.At(x, y);
        return ((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
    };
    EXPECT_TRUE(window->IdleUntil(
        [&] { return editor_testing::TakeScreenshot(*window, path, &shot) && background(shot, 5, 5) == 0x303040u; }));
    std::remove(path.c_str());
    for (const auto& [x, y] : {std::pair<int, int>{380, 20}, {200, 490}, {5, 5}, {395, 400}}) {
        EXPECT_EQ(background(shot, x, y), 0x303040u) << x << ", " << y;
    }
}

// A choice in each selector, made the way its menu makes it (the item selected, the editor told
// later): each reopens both ports; the sequencer-mode message follows the opening of the output.
TEST_F(LibrarianEditor, ChoosingTheSimulatorsPortsOpensThem)
{
    ASSERT_TRUE(window->IdleUntil([&] { return Row(0).importEnabled; }));
    ASSERT_NO_FATAL_FAILURE(Choose(true, synth->OutputPortName()));
    ASSERT_TRUE(window->IdleUntil([&] { return librarian->IsInputOpen(); })) << "the input port did not open";
    EXPECT_EQ(librarian->GetInputPortName(), synth->OutputPortName());
    EXPECT_EQ(Selected(true), synth->OutputPortName());
    EXPECT_FALSE(Row(3).recv) << "Recv needs both ports";
    EXPECT_FALSE(Row(3).send);

    ASSERT_NO_FATAL_FAILURE(Choose(false, synth->InputPortName()));
    ASSERT_TRUE(window->IdleUntil([&] { return Row(3).recv && Row(3).send; }));
    EXPECT_TRUE(librarian->IsInputOpen());
    EXPECT_TRUE(librarian->IsOutputOpen());
    EXPECT_EQ(Selected(false), synth->InputPortName());
    ASSERT_TRUE(synth->WaitForReceived(1));
    window->Idle(std::chrono::milliseconds(200));
    ASSERT_EQ(synth->ReceivedCount(), 1u) << "one reopening with the output open, and no further one";
    EXPECT_EQ(synth->Received()[0].bytes, kSequencerMode);
}

// While the request goes out the row says so; then it shows the slot's name as it is until
// the dump has arrived and been stored, and the refresh has come through the message thread.
TEST_F(LibrarianEditor, RecvShowsReceivingThenTheReceivedName)
{
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulator());
    StdoutCapture out;
    librarian->SetPatch(5, PatchOf(MakeDump(5, "Before")));
    synth->SetAnswersRequests(false);
    std::vector<std::string> shownWhileSending;
    librarian->SetProbe([&](const Bytes&) {
        // The editor's handler sends on the message thread.
        shownWhileSending.push_back(RowName(5));
    });
    Press(5, recvColumn);
    ASSERT_TRUE(synth->WaitForReceived(1));
    librarian->SetProbe(nullptr);
    EXPECT_EQ(shownWhileSending, std::vector<std::string>{"< receiving ... >"});
    EXPECT_EQ(synth->Received()[0].bytes, (Bytes{0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x30, 0x00, 0x05, 0xF7}));
    EXPECT_TRUE(ShowsName(5, "Before"));
    window->Idle(std::chrono::milliseconds(100));
    EXPECT_EQ(RowName(5), "Before");
    EXPECT_EQ(out.Count(kRefreshLine), 0);

    synth->SendDump(5);
    EXPECT_TRUE(ShowsName(5, VirusSimulator::PatchName(5)));
    EXPECT_EQ(librarian->GetPatch(5).data, VirusSimulator::Dump(5));
    EXPECT_EQ(out.WaitForCount(kRefreshLine, 1), 1);
    for (int k = 0; k < 16; ++k)
        if (k != 5) {
            EXPECT_EQ(RowName(k), "") << k;
        }
}

// A request that fails shows its box and "< failed >", which stays whatever arrives or is
// imported for the row, until a later request succeeds.
TEST_F(LibrarianEditor, AFailedRequestShowsFailedUntilALaterOneSucceeds)
{
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulator());
    testing_support::ErrorBoxRecorder boxes;
    librarian->SetFailing(true);
    Press(3, recvColumn);
    ASSERT_TRUE(boxes.WaitFor(1));
    EXPECT_EQ(boxes.Boxes()[0].title, "Error");
    EXPECT_EQ(boxes.Boxes()[0].text,
              std::string("TorvoVirus: Could not download patch.\nError: ") + ProbedLibrarian::kFailure + "\n");
    EXPECT_TRUE(ShowsName(3, "< failed >"));
    librarian->SetFailing(false);

    synth->SendDump(3);  // unasked for, stored all the same
    ASSERT_TRUE(window->IdleUntil([&] { return librarian->GetPatch(3).data == VirusSimulator::Dump(3); }));
    Drain();
    window->Idle(std::chrono::milliseconds(100));
    EXPECT_EQ(RowName(3), "< failed >");
    EXPECT_EQ(RowName(4), "");

    Press(3, recvColumn);
    EXPECT_TRUE(ShowsName(3, VirusSimulator::PatchName(3)));
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(LibrarianEditor, SendUploadsTheRowsSlotToItsPart)
{
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulator());
    const Bytes fromPart9 = MakeDump(9, "Nine");
    librarian->SetPatch(2, PatchOf(fromPart9));
    Press(4, sendColumn);  // an empty slot: nothing goes out
    Press(2, sendColumn);
    ASSERT_TRUE(synth->WaitForReceived(1));
    synth->WaitForReceived(2, std::chrono::milliseconds(200));
    ASSERT_EQ(synth->ReceivedCount(), 1u);
    Bytes expected = fromPart9;
    expected[8] = 2;
    EXPECT_EQ(synth->Received()[0].bytes, expected);
    EXPECT_EQ(librarian->GetPatch(2).data, fromPart9) << "the slot keeps its own part byte";
    EXPECT_TRUE(ShowsName(2, "Nine")) << "stored behind the editor's back, shown from a refresh on";
}

// An editor that counts its refreshes. Never on the screen, so it never paints: every refresh
// it sees is the plug-in's or its own.
class CountingEditor : public VirusEditor {
public:
    using VirusEditor::VirusEditor;
    void Refresh() override
    {
        ++refreshes;
        VirusEditor::Refresh();
    }
    int refreshes = 0;
};

TEST_F(LibrarianEditor, TwoEditorsOnOnePluginAreEachRefreshedOncePerDump)
{
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulator());
    StdoutCapture out;
    std::unique_ptr<CountingEditor> first, second;
    HALCYR::RunOnMessageThread([&] {
        first = std::make_unique<CountingEditor>(librarian);
        second = std::make_unique<CountingEditor>(librarian);
        // A first refresh, as a first paint makes it: each selector of each editor selects the
        // stored port name, and each of the four selections reopens the ports.
        first->Refresh();
        second->Refresh();
    });
    ASSERT_TRUE(synth->WaitForReceived(4));
    Drain();
    HALCYR::RunOnMessageThread([&] {
        first->refreshes = 0;
        second->refreshes = 0;
    });
    for (int part : {1, 8, 14})
        synth->SendDump(part);
    EXPECT_EQ(out.WaitForCount(kRefreshLine, 3), 3);
    Drain();
    window->Idle(std::chrono::milliseconds(100));
    EXPECT_EQ(out.Count(kRefreshLine), 3);
    HALCYR::RunOnMessageThread([&] {
        EXPECT_EQ(first->refreshes, 3);
        EXPECT_EQ(second->refreshes, 3);
        for (auto* editor : {first.get(), second.get()})
            for (int part : {1, 8, 14})
                EXPECT_EQ(ChildAt<juce::TextEditor>(editor, nameColumn, RowTop(part))->getText().toStdString(),
                          VirusSimulator::PatchName(part));
    });
    for (int part : {1, 8, 14})
        EXPECT_TRUE(ShowsName(part, VirusSimulator::PatchName(part)));
    HALCYR::RunOnMessageThread([&] {
        first.reset();
        second.reset();
    });
    // The window's editor is still registered and still refreshed.
    synth->SendDump(0);
    EXPECT_TRUE(ShowsName(0, VirusSimulator::PatchName(0)));
}

// Opening the editor of an instance whose restored state names ports: at the first paint each
// selector that finds its stored name selects it, and that selection sets the name on the
// plug-in again, which reopens the ports (with the sequencer-mode message when the output
// opens). Names not offered, or offered only in other letter case, select nothing.
TEST_F(LibrarianEditor, ARestoredStateReopensThePortsOncePerSelectorThatFindsItsName)
{
    struct Case {
        const char* what;
        bool inputListed, outputListed;
        bool upperCaseOutput;
        size_t sequencerModeMessages;
    };
    const Case cases[] = {
        {"both listed", true, true, false, 2},
        {"only the output listed", false, true, false, 1},
        {"only the input listed", true, false, false, 0},
        {"the output listed in other letter case", true, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->CloseEditor();
        const std::string in = c.inputListed ? synth->OutputPortName() : "Not a port";
        std::string out = c.outputListed ? synth->InputPortName() : "Not a port either";
        if (c.upperCaseOutput)
            out = juce::String(out).toUpperCase().toStdString();
        synth->ClearReceived();
        plugin->SetChunk(MakeChunk({}, in, out));
        // The load's own sequencer-mode messages (its reopening's and its own), when the output
        // opens; nothing when it does not.
        if (c.outputListed && !c.upperCaseOutput) {
            EXPECT_TRUE(synth->WaitForReceived(2));
        }
        window->Idle(std::chrono::milliseconds(200));
        synth->ClearReceived();

        window->OpenEditor();
        ASSERT_TRUE(window->IdleUntil([&] { return Editor() != nullptr && Row(0).importEnabled; }));
        EXPECT_TRUE(window->IdleUntil([&] {
            return Selected(true) == (c.inputListed ? in : "") &&
                   Selected(false) == (c.outputListed && !c.upperCaseOutput ? out : "");
        })) << "input shows '" << Selected(true) << "', output '" << Selected(false) << "'";
        if (c.sequencerModeMessages > 0) {
            EXPECT_TRUE(synth->WaitForReceived(c.sequencerModeMessages));
        }
        window->Idle(std::chrono::milliseconds(300));
        EXPECT_EQ(synth->ReceivedCount(), c.sequencerModeMessages);
        for (const auto& m : synth->Received())
            EXPECT_EQ(m.bytes, kSequencerMode);
        EXPECT_EQ(librarian->GetInputPortName(), in) << "the stored names stay";
        EXPECT_EQ(librarian->GetOutputPortName(), out);
    }
}

// A state loaded over rows that hold patches: a row the state stores empty shows "<none>" and
// holds nothing any more, a row it fills shows its patch's name.
TEST_F(LibrarianEditor, ARowThatALoadedStateStoresEmptyShowsNone)
{
    librarian->SetPatch(2, PatchOf(MakeDump(2, "Before")));
    librarian->SetPatch(3, PatchOf(MakeDump(3, "Before")));
    ASSERT_TRUE(ShowsName(2, "Before"));
    window->CloseEditor();
    std::vector<Bytes> dumps(16);
    dumps[3] = MakeDump(3, "Loaded");
    plugin->SetChunk(MakeChunk(dumps, "", ""));

    window->OpenEditor();
    ASSERT_TRUE(window->IdleUntil([&] { return Editor() != nullptr; }));
    EXPECT_TRUE(ShowsName(2, "<none>"));
    EXPECT_TRUE(ShowsName(3, "Loaded"));
    for (int k = 0; k < 16; ++k) {
        if (k != 3) {
            EXPECT_EQ(RowName(k), "<none>") << k;
            EXPECT_TRUE(librarian->GetPatch(k).data.empty()) << k;
        }
    }
}

// The selection rule itself, on selectors of made-up names.
TEST_F(LibrarianEditor, SelectItemByTextPicksTheFirstExactMatch)
{
    struct Case {
        std::vector<std::string> items;
        std::string text;
        int selected;  // -1: none
    };
    const Case cases[] = {
        {{"Virus TI", "Other", "Virus TI"}, "Virus TI", 0},
        {{"Other", "Virus TI", "Virus TI"}, "Virus TI", 1},
        {{"Virus TI"}, "virus ti", -1},
        {{"Virus TI"}, "Virus TI ", -1},
        {{"Virus TI"}, "", -1},
        {{}, "Virus TI", -1},
        {{"Synth \xc3\xa9t\xc3\xa9"}, "Synth \xc3\xa9t\xc3\xa9", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        struct Counter : juce::ComboBox::Listener {
            void comboBoxChanged(juce::ComboBox*) override { ++changes; }
            int changes = 0;
        };
        std::unique_ptr<juce::ComboBox> combo;
        Counter counter;
        HALCYR::RunOnMessageThread([&] {
            combo = std::make_unique<juce::ComboBox>();
            for (size_t i = 0; i < c.items.size(); ++i)
                combo->addItem(juce::String::fromUTF8(c.items[i].c_str()), static_cast<int>(i) + 1);
            combo->addListener(&counter);
            VirusEditor::SelectItemByText(combo.get(), c.text);
            VirusEditor::SelectItemByText(combo.get(), c.text);  // unchanged: no second notice
            EXPECT_EQ(counter.changes, 0) << "notified later, not inside the call";
        });
        Drain();
        HALCYR::RunOnMessageThread([&] {
            EXPECT_EQ(combo->getSelectedItemIndex(), c.selected);
            EXPECT_EQ(counter.changes, c.selected >= 0 ? 1 : 0);
            combo->removeListener(&counter);
            combo.reset();
        });
    }
}

}  // namespace

namespace {

using namespace librarian_test;
using virussim::VirusSimulator;

// Without ports: every opening still lists the system's ports, and that is all the JACK traffic
// a hundred of them need (reopenings have tests of their own).
TEST_F(LibrarianEditor, OpeningAndClosingAHundredTimesLeavesNothingBehind)
{
    // The port lists without JACK: two hundred listing clients opened and closed in a row are
    // what jackd 1.9.21 was seen to choke on, and they are not what this test is about.
    const ScopedEnv api("TORVO_MIDI_API", "alsa");
    librarian->SetPatch(3, PatchOf(VirusSimulator::Dump(3)));
    ASSERT_TRUE(ShowsName(3, VirusSimulator::PatchName(3)));
    Display* d = window->Connection();
    for (int round = 0; round < 100; ++round) {
        window->CloseEditor();
        window->OpenEditor();
        // Now and then long enough to paint (and so refresh) in between.
        window->Idle(std::chrono::milliseconds(round % 10 == 0 ? 100 : 1));
    }
    EXPECT_TRUE(ShowsName(3, VirusSimulator::PatchName(3)));
    // The plug-in still refreshes the editor that is open, and only that one.
    librarian->SetPatch(4, PatchOf(VirusSimulator::Dump(4)));
    HALCYR::RunOnMessageThread([&] { librarian->RefreshAllEditors(); });
    EXPECT_TRUE(ShowsName(4, VirusSimulator::PatchName(4)));
    window->CloseEditor();
    EXPECT_TRUE(window->IdleUntil([&] { return window->Children().empty(); }));
    EXPECT_EQ(editor_testing::WindowsOfThisProcess(d, DefaultRootWindow(d)), 0);
    // Nothing refers to the editors that are gone: a refresh now reaches none.
    HALCYR::RunOnMessageThread([&] { librarian->RefreshAllEditors(); });
}

// The window with a few received patches, saved for the README and for anyone who wants to see
// what the build draws.
TEST_F(LibrarianEditor, TheWindowWithReceivedPatchesAsAScreenshot)
{
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulator());
    for (int part : {0, 1, 2, 5, 9})
        synth->SendDump(part);
    for (int part : {0, 1, 2, 5, 9})
        ASSERT_TRUE(ShowsName(part, VirusSimulator::PatchName(part)));
    std::filesystem::create_directories(TORVO_ARTIFACT_DIR);
    const std::string path = std::string(TORVO_ARTIFACT_DIR) + "/librarian-editor.png";
    editor_testing::Screenshot shot;
    std::string error;
    // Once the last refresh has been painted: a name box's text shows as light pixels on its
    // dark ground.
    auto textPixelsIn = [&](int left, int top, int right, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (shot.At(x, y)[0] > 0xC0)
                    ++count;
        return count;
    };
    EXPECT_TRUE(window->IdleUntil([&] {
        return editor_testing::TakeScreenshot(*window, path, &shot, &error) && textPixelsIn(12, RowTop(9) + 3, 98, RowTop(9) + 17) > 0;
    })) << error;
    EXPECT_EQ(shot.width, 400);
    EXPECT_EQ(shot.height, 500);
    EXPECT_EQ(textPixelsIn(12, RowTop(3) + 3, 98, RowTop(3) + 17), 0) << "row 3 received nothing";
}

}  // namespace
