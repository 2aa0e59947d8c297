// TorvoVirusTi's editor in the headless host's X11 window, against the simulated synthesizer on
// JACK: the layout, the port and part selectors, Recv and the knobs that follow the plug-in,
// knob drags that reach the synthesizer and the host, many openings that leave nothing behind,
// and a screenshot of the window with a received patch (build/artifacts/virus-ti-editor.png).
#include <cstdio>
#include <filesystem>

#include "EditorTesting.h"
#include "VirusSimulator.h"
#include "VirusTiEditorSupport.h"

namespace {

using namespace virusti_editor_test;
using virussim::VirusSimulator;

// A label of the editor's: its text, font height, colour and the box it is drawn in.
struct LabelView {
    std::string text;
    float fontHeight = 0;
    uint32_t colour = 0;
    juce::Rectangle<float> box;
    bool operator==(const LabelView& o) const
    {
        return text == o.text && fontHeight == o.fontHeight && colour == o.colour && box == o.box;
    }
};

std::ostream& operator<<(std::ostream& out, const LabelView& l)
{
    return out << "'" << l.text << "' " << l.fontHeight << "px #" << std::hex << l.colour << std::dec << " at "
               << l.box.toString().toStdString();
}

LabelView ViewOf(const juce::DrawableText& label)
{
    const juce::Parallelogram<float> box = label.getBoundingBox();
    EXPECT_EQ(box.topRight.y, box.topLeft.y) << "not a plain rectangle";
    EXPECT_EQ(box.bottomLeft.x, box.topLeft.x) << "not a plain rectangle";
    return {label.getText().toStdString(), label.getFont().getHeight(), label.getColour().getARGB(),
            box.getBoundingBox()};
}

std::vector<std::string> Items(juce::ComboBox* box)
{
    std::vector<std::string> items;
    for (int i = 0; i < box->getNumItems(); ++i) {
        EXPECT_EQ(box->getItemId(i), i + 1) << "item " << i;
        items.push_back(box->getItemText(i).toStdString());
    }
    return items;
}

using VirusTiEditor = EditorWindowTest;

TEST_F(VirusTiEditor, EveryControlStandsWhereItBelongsWithItsText)
{
    const std::vector<std::string> inputs = ListInputPorts();
    const std::vector<std::string> outputs = ListOutputPorts();
    ASSERT_NE(std::find(inputs.begin(), inputs.end(), synth->OutputPortName()), inputs.end());
    ASSERT_NE(std::find(outputs.begin(), outputs.end(), synth->InputPortName()), outputs.end());

    HALCYR::RunOnMessageThread([&] {
        TorvoVirusTiEditor* editor = Editor();
        EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 430, 590));
        ASSERT_EQ(editor->getNumChildComponents(), 13);

        // In the order they were made: the stacking order.
        struct Row {
            const char* kind;
            juce::Rectangle<int> bounds;
            std::string text;
        };
        const Row rows[] = {
            {"name box", kNameBox, ""},
            {"button", kRecv, "Recv"},
            {"button", kSend, "Send"},
            {"button", kExport, "Export"},
            {"button", kImport, "Import"},
            {"label", {}, "Virus MIDI input:"},
            {"selector", kInputSelector, ""},
            {"label", {}, "Virus MIDI output:"},
            {"selector", kOutputSelector, ""},
            {"label", {}, "Virus Part:"},
            {"selector", kPartSelector, "Part 01"},
            {"label", {}, "TorvoVirusTi z388"},
            {"pages", kPages, ""},
        };
        for (int i = 0; i < 13; ++i) {
            const Row& row = rows[i];
            juce::Component* child = editor->getChildComponent(i);
            SCOPED_TRACE(std::string(row.kind) + " " + row.text);
            EXPECT_TRUE(child->isVisible());
            if (std::string(row.kind) == "label") {
                auto* label = dynamic_cast<juce::DrawableText*>(child);
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->getText().toStdString(), row.text);
                continue;
            }
            EXPECT_EQ(child->getBounds(), row.bounds);
            if (std::string(row.kind) == "name box") {
                auto* box = dynamic_cast<juce::TextEditor*>(child);
                ASSERT_NE(box, nullptr);
                EXPECT_TRUE(box->isReadOnly());
                EXPECT_EQ(box->getPasswordCharacter(), 0u);
            } else if (std::string(row.kind) == "button") {
                auto* button = dynamic_cast<juce::TextButton*>(child);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->getButtonText().toStdString(), row.text);
            } else if (std::string(row.kind) == "selector") {
                auto* box = dynamic_cast<juce::ComboBox*>(child);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->getSelectedItemIndex() < 0 ? "" : box->getText().toStdString(), row.text);
            } else {
                EXPECT_NE(dynamic_cast<juce::TabbedComponent*>(child), nullptr);
            }
        }

        // The labels' boxes are the rectangles' top-left, top-right and bottom-left corners.
        const LabelView labels[] = {
            {"Virus MIDI input:", 16.0f, 0xFFFFFFFF, {10, 34, 105, 25}},
            {"Virus MIDI output:", 16.0f, 0xFFFFFFFF, {10, 58, 105, 25}},
            {"Virus Part:", 16.0f, 0xFFFFFFFF, {10, 82, 105, 25}},
            {"TorvoVirusTi z388", 16.0f, 0xFFFFFFFF, {270, 82, 140, 25}},
        };
        const int labelChildren[] = {5, 7, 9, 11};
        for (int k = 0; k < 4; ++k) {
            auto* label = dynamic_cast<juce::DrawableText*>(editor->getChildComponent(labelChildren[k]));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(ViewOf(*label), labels[k]);
        }

        EXPECT_EQ(Items(Selector(kInputSelector)), inputs);
        EXPECT_EQ(Items(Selector(kOutputSelector)), outputs);
        std::vector<std::string> parts;
        for (int p = 1; p <= 16; ++p) {
            char text[16];
            std::snprintf(text, sizeof text, "Part %.2d", p);
            parts.push_back(text);
        }
        EXPECT_EQ(Items(Selector(kPartSelector)), parts);

        // The closed ports allow neither button.
        EXPECT_FALSE(ChildAt<juce::TextButton>(editor, kRecv)->isEnabled());
        EXPECT_FALSE(ChildAt<juce::TextButton>(editor, kSend)->isEnabled());
        EXPECT_TRUE(ChildAt<juce::TextButton>(editor, kExport)->isEnabled());
        EXPECT_TRUE(ChildAt<juce::TextButton>(editor, kImport)->isEnabled());
    });
}

TEST_F(VirusTiEditor, FourPagesOfKnobsInFourColumnsEachWithItsParametersName)
{
    HALCYR::RunOnMessageThread([&] {
        juce::TabbedComponent* pages = Pages();
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->getOrientation(), juce::TabbedButtonBar::TabsAtBottom);
        EXPECT_EQ(pages->getTabBarDepth(), 30);
        ASSERT_EQ(pages->getNumTabs(), 4);
        const int perPage[] = {64, 64, 64, 48};
        int index = 0;
        for (int p = 0; p < 4; ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            EXPECT_EQ(pages->getTabNames()[p].toStdString(), "Page " + std::to_string(p + 1));
            EXPECT_EQ(pages->getTabBackgroundColour(p), juce::Colour(64, 64, 64));
            juce::Component* page = pages->getTabContentComponent(p);
            ASSERT_NE(page, nullptr);
            // Each knob followed by its name label.
            ASSERT_EQ(page->getNumChildComponents(), 2 * perPage[p]);
            for (int j = 0; j < perPage[p]; ++j, ++index) {
                const int x = 10 + 96 * (j % 4), y = 10 + 26 * (j / 4);
                auto* knob = dynamic_cast<HALCYR::KnobComponent*>(page->getChildComponent(2 * j));
                auto* label = dynamic_cast<juce::DrawableText*>(page->getChildComponent(2 * j + 1));
                ASSERT_NE(knob, nullptr) << "knob " << j;
                ASSERT_NE(label, nullptr) << "label " << j;
                EXPECT_EQ(knob->getBounds(), juce::Rectangle<int>(x, y, 14, 14)) << "knob " << j;
                const LabelView expected{virusParameters[index].name, 10.0f, 0xFFFFFFFF,
                                         juce::Rectangle<float>(float(x + 18), float(y), 66.0f, 10.0f)};
                EXPECT_EQ(ViewOf(*label), expected) << "label " << j;
            }
            if (perPage[p] == 64) {
                EXPECT_EQ(page->getChildComponent(126)->getPosition(), juce::Point<int>(298, 400));
            }
        }
        EXPECT_EQ(index, kVirusParameterCount);
    });
}

// Until the first tick every knob shows 0.5 and the name box nothing; from then on the
// plug-in's values and patch name.
TEST_F(VirusTiEditor, TheFirstTickShowsThePluginsValuesAndPatchName)
{
    window->CloseEditor();
    SetPatch(VirusSimulator::Dump(6));
    for (int i = 0; i < kVirusParameterCount; ++i)
        plugin->SetParameter(i, float(i % 128) / 127.0f);
    plugin->ClearRecords();
    virus->ClearSent();
    struct Seen {
        std::vector<float> knobs;
        std::string name;
    };
    // The editor as its constructor leaves it, before any timer tick could have run.
    const Seen atOpening = OnMessageThread([&] {
        window->OpenEditor();
        Seen seen;
        seen.knobs = KnobValues();
        seen.name = NameShown();
        return seen;
    });
    EXPECT_EQ(atOpening.knobs, std::vector<float>(kVirusParameterCount, 0.5f));
    EXPECT_EQ(atOpening.name, "");
    EXPECT_TRUE(window->IdleUntil([&] { return NameShown() == VirusSimulator::PatchName(6); })) << NameShown();
    EXPECT_EQ(KnobValues(), ParameterValues());
    EXPECT_TRUE(plugin->AutomateCalls().empty());
    EXPECT_TRUE(virus->Sent().empty());
}

// A state without a patch, loaded over one with a patch, leaves no patch: the name box says
// "<none>".
TEST_F(VirusTiEditor, AStateWithoutAPatchShowsNone)
{
    SetPatch(VirusSimulator::Dump(6));
    ASSERT_TRUE(window->IdleUntil([&] { return NameShown() == VirusSimulator::PatchName(6); })) << NameShown();
    plugin->SetChunk(Chunk("", "", 6, {}));
    EXPECT_TRUE(window->IdleUntil([&] { return NameShown() == "<none>"; })) << NameShown();
    EXPECT_TRUE(Patch().data.empty());
}

// The open states decide the buttons: output alone allows Send, both ports allow Recv too,
// the input alone allows neither. Opening the output puts the synthesizer into sequencer mode.
TEST_F(VirusTiEditor, ChoosingThePortsOpensThemAndEnablesTheButtons)
{
    ASSERT_NO_FATAL_FAILURE(Choose(kOutputSelector, synth->InputPortName()));
    ASSERT_TRUE(window->IdleUntil([&] { return virus->IsOutputOpen() && Enabled(kSend); }));
    ASSERT_TRUE(synth->WaitForReceived(1));
    EXPECT_EQ(synth->Received()[0].bytes, kSequencerMode);
    EXPECT_FALSE(Enabled(kRecv));
    EXPECT_EQ(Selected(kOutputSelector), synth->InputPortName());

    ASSERT_NO_FATAL_FAILURE(Choose(kInputSelector, synth->OutputPortName()));
    ASSERT_TRUE(window->IdleUntil([&] { return virus->IsInputOpen() && Enabled(kRecv); }));
    EXPECT_TRUE(Enabled(kSend));
    {
        const juce::ScopedLock hold(virus->lock);
        EXPECT_EQ(virus->midiInName, synth->OutputPortName());
        EXPECT_EQ(virus->midiOutName, synth->InputPortName());
    }
    // Choosing the input reopened both ports once: one more sequencer-mode message.
    ASSERT_TRUE(synth->WaitForReceived(2));
    window->Idle(std::chrono::milliseconds(300));
    EXPECT_EQ(synth->ReceivedCount(), 2u);

    // The port already chosen, chosen again: nothing reopens.
    synth->ClearReceived();
    ASSERT_NO_FATAL_FAILURE(Choose(kInputSelector, synth->OutputPortName()));
    window->Idle(std::chrono::milliseconds(300));
    EXPECT_EQ(synth->ReceivedCount(), 0u);
    EXPECT_TRUE(virus->IsInputOpen());

    // The output gone (a name no port has): the input alone allows neither button, once the
    // editor looks again.
    virus->SetOutputPortName("no such port");
    ASSERT_FALSE(virus->IsOutputOpen());
    HALCYR::RunOnMessageThread([&] { Editor()->Refresh(); });
    EXPECT_TRUE(virus->IsInputOpen());
    EXPECT_FALSE(Enabled(kSend));
    EXPECT_FALSE(Enabled(kRecv));
    // The unlisted name leaves the output selector as it was.
    window->Idle(std::chrono::milliseconds(200));
    EXPECT_EQ(Selected(kOutputSelector), synth->InputPortName());
    const juce::ScopedLock hold(virus->lock);
    EXPECT_EQ(virus->midiOutName, "no such port");
}

// Stored names of ports that are not there (a device unplugged): a new editor selects nothing
// and the plug-in keeps the names.
TEST_F(VirusTiEditor, PortNamesThatNoPortHasLeaveTheSelectorsEmpty)
{
    window->CloseEditor();
    virus->SetInputPortName("unplugged:in");
    virus->SetOutputPortName("unplugged:out");
    window->OpenEditor();
    ASSERT_TRUE(window->IdleUntil([&] { return Editor() != nullptr; }));
    window->Idle(std::chrono::milliseconds(300));
    EXPECT_EQ(Selected(kInputSelector), "");
    EXPECT_EQ(Selected(kOutputSelector), "");
    EXPECT_FALSE(Enabled(kRecv));
    EXPECT_FALSE(Enabled(kSend));
    const juce::ScopedLock hold(virus->lock);
    EXPECT_EQ(virus->midiInName, "unplugged:in");
    EXPECT_EQ(virus->midiOutName, "unplugged:out");
}

// Part 05 makes the plug-in's part 4 and changes nothing else until Recv asks the synthesizer
// for part 4's patch; its dump then shows in the name box and on every knob.
TEST_F(VirusTiEditor, RecvAsksForTheChosenPartsPatchAndTheEditorShowsIt)
{
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulator());
    SetPatch(VirusSimulator::Dump(9));
    ASSERT_TRUE(window->IdleUntil([&] { return NameShown() == VirusSimulator::PatchName(9); }));
    const std::vector<float> before = ParameterValues();

    ASSERT_NO_FATAL_FAILURE(Choose(kPartSelector, "Part 05"));
    ASSERT_TRUE(window->IdleUntil([&] { return virus->part.load() == 4; }));
    window->Idle(std::chrono::milliseconds(300));
    EXPECT_EQ(Selected(kPartSelector), "Part 05");
    EXPECT_EQ(NameShown(), VirusSimulator::PatchName(9));
    EXPECT_EQ(ParameterValues(), before);
    EXPECT_EQ(KnobValues(), before);
    EXPECT_EQ(synth->ReceivedCount(), 0u) << "a change of part sends nothing";

    Press(kRecv);
    ASSERT_TRUE(synth->WaitForReceived(1));
    EXPECT_EQ(synth->Received()[0].bytes, SingleRequest(4));
    const Bytes dump = VirusSimulator::Dump(4);
    EXPECT_TRUE(window->IdleUntil([&] { return NameShown() == VirusSimulator::PatchName(4); })) << NameShown();
    EXPECT_EQ(Patch().data, dump);
    std::vector<float> expected;
    for (int i = 0; i < kVirusParameterCount; ++i)
        expected.push_back(ReceivedByteValue(dump[DumpOffset(i)]));
    EXPECT_TRUE(window->IdleUntil([&] { return KnobValues() == expected; }));
    // The received values go to the host, and nothing is sent back.
    EXPECT_EQ(plugin->AutomateCalls().size(), size_t(kVirusParameterCount));
    window->Idle(std::chrono::milliseconds(200));
    EXPECT_EQ(synth->ReceivedCount(), 1u);
}

// Each drag step writes the knob's value with sending and host notification; the synthesizer
// hears only the steps that change the 7-bit value: a control change for a page-A parameter, a
// SysEx parameter message for one of page B.
TEST_F(VirusTiEditor, DraggingAKnobSendsItsSevenBitChangesAndReportsThemToTheHost)
{
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulator());
    ASSERT_NO_FATAL_FAILURE(Choose(kPartSelector, "Part 03"));
    ASSERT_TRUE(window->IdleUntil([&] { return virus->part.load() == 2; }));
    struct Case {
        int index;
        int page;
    };
    const Case cases[] = {{0, 0}, {94, 1}};  // portamento (A 5), arp_type (B 1)
    for (const Case& c : cases) {
        const VirusParameter& row = virusParameters[c.index];
        SCOPED_TRACE(row.name);
        ASSERT_EQ(row.page, c.index == 0 ? 'A' : 'B');
        if (c.page != 0) {
            ASSERT_NO_FATAL_FAILURE(ShowPage(c.page));
        }
        ASSERT_TRUE(window->IdleUntil([&] { return KnobValues()[c.index] == 0.0f; }));
        synth->ClearReceived();
        plugin->ClearRecords();

        const juce::Point<int> at = KnobCentre(c.index);
        window->Drag(at.x, at.y, at.x, at.y - 41, 41);
        window->Idle(std::chrono::milliseconds(100));

        const auto reports = plugin->AutomateCalls();
        ASSERT_FALSE(reports.empty());
        std::vector<Bytes> expected;
        int sevenBit = 0;
        for (const auto& report : reports) {
            EXPECT_EQ(report.index, c.index);
            const int now = SevenBitValue(report.value);
            if (now != sevenBit) {
                expected.push_back(row.page == 'A' ? Bytes{0xB2, uint8_t(row.number), uint8_t(now)}
                                                   : ParameterSysEx(0x71, 2, row.number, now));
                sevenBit = now;
            }
        }
        EXPECT_NEAR(reports.back().value, 0.205f, 0.0001f);
        EXPECT_EQ(virus->GetParameter(c.index), reports.back().value);
        ASSERT_TRUE(synth->WaitForReceived(expected.size()));
        window->Idle(std::chrono::milliseconds(100));
        std::vector<Bytes> received;
        for (const auto& m : synth->Received())
            received.push_back(m.bytes);
        EXPECT_EQ(Hex(received), Hex(expected));
        EXPECT_LT(expected.size(), reports.size()) << "some steps keep the 7-bit value";
    }
}

// The host's automation moves the knobs on every page, without an echo to the host; a knob the
// user holds stays where the user has it while the others follow.
TEST_F(VirusTiEditor, TheKnobsFollowTheHostExceptOneBeingDragged)
{
    ASSERT_TRUE(window->IdleUntil([&] { return KnobValues() == ParameterValues(); }));
    plugin->ClearRecords();
    const std::pair<int, float> changes[] = {{3, 0.25f}, {70, 0.5f}, {150, 0.75f}, {239, 1.0f}};
    for (const auto& [index, value] : changes)
        plugin->SetParameter(index, value);
    EXPECT_TRUE(window->IdleUntil([&] { return KnobValues() == ParameterValues(); }));
    for (const auto& [index, value] : changes)
        EXPECT_EQ(KnobValues()[index], value);

    const juce::Point<int> held = KnobCentre(5);
    PressAndHold(held);
    MoveTo({held.x, held.y - 20});
    ASSERT_TRUE(window->IdleUntil([&] { return virus->GetParameter(5) > 0.05f; })) << virus->GetParameter(5);
    const float dragged = KnobValues()[5];
    EXPECT_EQ(virus->GetParameter(5), dragged);
    plugin->SetParameter(5, 0.8f);
    plugin->SetParameter(6, 0.6f);
    // Once a tick has moved knob 6, that tick has passed over knob 5 too.
    EXPECT_TRUE(window->IdleUntil([&] { return KnobValues()[6] == 0.6f; })) << KnobValues()[6];
    EXPECT_EQ(KnobValues()[5], dragged) << "the timer moved the knob under the mouse";
    Release();
    EXPECT_TRUE(window->IdleUntil([&] { return KnobValues()[5] == 0.8f; }));
    for (const auto& report : plugin->AutomateCalls())
        EXPECT_EQ(report.index, 5) << "only the drag reports to the host";
}

TEST_F(VirusTiEditor, OpeningAndClosingAHundredTimesLeavesNothingBehind)
{
    // The port lists without JACK: two hundred listing clients opened and closed in a row are
    // what jackd 1.9.21 was seen to choke on, and they are not what this test is about.
    const ScopedEnv api("TORVO_MIDI_API", "alsa");
    Display* d = window->Connection();
    for (int round = 0; round < 100; ++round) {
        window->CloseEditor();
        window->OpenEditor();
        // Now and then long enough for the timer to run.
        window->Idle(std::chrono::milliseconds(round % 10 == 0 ? 150 : 1));
    }
    EXPECT_TRUE(window->IdleUntil([&] { return Editor() != nullptr && NameShown() == Patch().GetName(); }));
    window->CloseEditor();
    EXPECT_TRUE(window->IdleUntil([&] { return window->Children().empty(); }));
    EXPECT_EQ(editor_testing::WindowsOfThisProcess(d, DefaultRootWindow(d)), 0);
    EXPECT_TRUE(plugin->AutomateCalls().empty());
    EXPECT_TRUE(virus->Sent().empty());
}

// The window with a patch received from the synthesizer, saved for the README and for anyone
// who wants to see what the build draws.
TEST_F(VirusTiEditor, TheWholeWindowWithAReceivedPatchAsAScreenshot)
{
    ASSERT_NO_FATAL_FAILURE(ConnectToSimulator());
    Press(kRecv);
    ASSERT_TRUE(window->IdleUntil([&] { return NameShown() == VirusSimulator::PatchName(0); }));
    ASSERT_TRUE(window->IdleUntil([&] { return KnobValues() == ParameterValues(); }));
    window->Idle(std::chrono::milliseconds(200));  // painted

    std::filesystem::create_directories(TORVO_ARTIFACT_DIR);
    const std::string path = std::string(TORVO_ARTIFACT_DIR) + "/virus-ti-editor.png";
    editor_testing::Screenshot shot;
    std::string error;
    ASSERT_TRUE(editor_testing::TakeScreenshot(*window, path, &shot, &error)) << error;
    EXPECT_EQ(shot.width, 430);
    EXPECT_EQ(shot.height, 590);
    auto colourAt = [&](int x, int y) {
        const uint8_t* p = shot.At(x, y);
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    };
    EXPECT_EQ(colourAt(2, 2), 0x101010u) << "background";
    EXPECT_EQ(colourAt(425, 300), 0x101010u) << "background right of the pages";
    // Light pixels: the version label's text, and the patch name in the name box.
    auto lightPixels = [&](int left, int top, int right, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                count += (colourAt(x, y) & 0xFF) > 0xA0;
        return count;
    };
    EXPECT_GT(lightPixels(270, 84, 410, 105), 60) << "no version text";
    EXPECT_GT(lightPixels(12, 12, 98, 28), 30) << "no patch name";
    std::printf("screenshot of the whole editor: %s\n", path.c_str());
}

}  // namespace
