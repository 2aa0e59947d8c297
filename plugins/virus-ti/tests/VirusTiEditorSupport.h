// What the tests of TorvoVirusTi's editor share: the plug-in linked into this process and
// opened through its entry point by the headless host, its editor in the host's X11 window on
// the X server that DISPLAY names, the simulated synthesizer on JACK, and ways to look at the
// editor's controls on JUCE's message thread and to work them through the X server.
//
// The plug-in made is a RecordingVirusTi (VirusTiTestSupport.h): it also records every message
// it hands to its MIDI output.
#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EditorComponentTesting.h"
#include "EditorHost.h"
#include "EditorTesting.h"
#include "EditorWrapper.h"
#include "GuiRuntime.h"
#include "HeadlessHost.h"
#include "JackTestSupport.h"
#include "MidiPortLists.h"
#include "PluginWrapper.h"
#include "TorvoVirusTi.h"
#include "TorvoVirusTiEditor.h"
#include "VirusParameters.h"
#include "VirusTiTestSupport.h"

namespace virusti_editor_test {

using namespace virusti_test;

inline RecordingVirusTi* lastMade = nullptr;

inline HALCYR::IPlugin* CreateRecordingVirusTi(HALCYR::IHost* host)
{
    lastMade = new RecordingVirusTi(host);
    return lastMade;
}

using editor_testing::OnMessageThread;

// The child of `parent` with these bounds that is a T; null if none.
template <typename T>
T* ChildAt(juce::Component* parent, const juce::Rectangle<int>& bounds)
{
    for (auto* child : parent->getChildren())
        if (auto* found = dynamic_cast<T*>(child))
            if (child->getBounds() == bounds)
                return found;
    return nullptr;
}

// The first descendant of `parent` that is a T and passes `accept`.
template <typename T, typename Accept>
T* Find(juce::Component* parent, Accept accept)
{
    for (auto* child : parent->getChildren()) {
        if (auto* found = dynamic_cast<T*>(child))
            if (accept(*found))
                return found;
        if (auto* deeper = Find<T>(child, accept))
            return deeper;
    }
    return nullptr;
}

// A single dump holds parameter i's value at this byte.
inline size_t DumpOffset(int index) { return 9 + size_t(ParameterKey(virusParameters[index])); }

// Where the editor puts its controls.
const juce::Rectangle<int> kNameBox{10, 10, 90, 20};
const juce::Rectangle<int> kRecv{110, 10, 50, 20};
const juce::Rectangle<int> kSend{170, 10, 50, 20};
const juce::Rectangle<int> kExport{230, 10, 50, 20};
const juce::Rectangle<int> kImport{290, 10, 50, 20};
const juce::Rectangle<int> kInputSelector{120, 34, 200, 20};
const juce::Rectangle<int> kOutputSelector{120, 58, 200, 20};
const juce::Rectangle<int> kPartSelector{120, 82, 100, 20};
const juce::Rectangle<int> kPages{10, 120, 410, 470};

class EditorWindowTest : public WithSimulator {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X server (scripts/test.sh starts Xvfb)";
        torvohost::InstallXErrorHandler();
        torvohost::ClearXErrors();
        WithSimulator::SetUp();
        if (HasFatalFailure())
            return;
        synth->SetAnswersRequests(true);
        HALCYR::RegisterPluginFactory(&CreateRecordingVirusTi);
        std::string error;
        plugin = torvohost::LoadedPlugin::FromEntryPoint(&VSTPluginMain, &error);
        ASSERT_TRUE(plugin) << error;
        virus = lastMade;
        window = torvohost::EditorWindow::Open(*plugin, &error);
        ASSERT_TRUE(window) << error;
        ASSERT_TRUE(window->IdleUntil([&] { return Editor() != nullptr; }));
    }
    void TearDown() override
    {
        window.reset();
        plugin.reset();
        editor_testing::ExpectNoXErrors();
    }

    // The editor in the host's window now, or null. Message thread only for what it points to.
    TorvoVirusTiEditor* Editor()
    {
        return OnMessageThread([&]() -> TorvoVirusTiEditor* {
            if (plugin == nullptr || plugin->Effect() == nullptr)
                return nullptr;
            auto* wrapper = static_cast<HALCYR::PluginWrapper*>(plugin->Effect()->user)->editor;
            if (wrapper == nullptr || wrapper->getNumChildComponents() != 1)
                return nullptr;
            return dynamic_cast<TorvoVirusTiEditor*>(wrapper->getChildComponent(0));
        });
    }

    // Message thread.
    juce::TabbedComponent* Pages() { return ChildAt<juce::TabbedComponent>(Editor(), kPages); }
    juce::ComboBox* Selector(const juce::Rectangle<int>& at) { return ChildAt<juce::ComboBox>(Editor(), at); }

    // Knob `index` of the parameters: the (index % 64)th knob on page index / 64. Message thread.
    HALCYR::KnobComponent* Knob(int index)
    {
        juce::TabbedComponent* pages = Pages();
        juce::Component* page = pages == nullptr ? nullptr : pages->getTabContentComponent(index / 64);
        if (page == nullptr)
            return nullptr;
        int j = 0;
        for (auto* child : page->getChildren())
            if (auto* knob = dynamic_cast<HALCYR::KnobComponent*>(child))
                if (j++ == index % 64)
                    return knob;
        return nullptr;
    }

    std::vector<float> KnobValues()
    {
        return OnMessageThread([&] {
            std::vector<float> values;
            for (int i = 0; i < kVirusParameterCount; ++i) {
                HALCYR::KnobComponent* knob = Knob(i);
                values.push_back(knob == nullptr ? -1.0f : knob->GetValue());
            }
            return values;
        });
    }

    std::vector<float> ParameterValues()
    {
        std::vector<float> values;
        for (int i = 0; i < kVirusParameterCount; ++i)
            values.push_back(virus->GetParameter(i));
        return values;
    }

    std::string NameShown()
    {
        return OnMessageThread([&] {
            auto* box = ChildAt<juce::TextEditor>(Editor(), kNameBox);
            return box == nullptr ? std::string("<no name box>") : box->getText().toStdString();
        });
    }

    bool Enabled(const juce::Rectangle<int>& at)
    {
        return OnMessageThread([&] {
            auto* button = ChildAt<juce::TextButton>(Editor(), at);
            return button != nullptr && button->isEnabled();
        });
    }

    // The selector's shown text ("" for no selection).
    std::string Selected(const juce::Rectangle<int>& at)
    {
        return OnMessageThread([&] {
            juce::ComboBox* box = Selector(at);
            return box == nullptr || box->getSelectedItemIndex() < 0 ? std::string() : box->getText().toStdString();
        });
    }

    // Chooses `text` in a selector as the user's choice from its menu does: JUCE selects the
    // item and notifies the editor later.
    void Choose(const juce::Rectangle<int>& at, const std::string& text)
    {
        const bool found = OnMessageThread([&] { return editor_testing::ChooseItem(Selector(at), text); });
        ASSERT_TRUE(found) << text << " is not offered";
    }

    // Both of the simulator's ports chosen, the input first; the records cleared afterwards.
    void ConnectToSimulator()
    {
        ASSERT_NO_FATAL_FAILURE(Choose(kInputSelector, synth->OutputPortName()));
        ASSERT_TRUE(window->IdleUntil([&] { return virus->IsInputOpen(); }));
        ASSERT_NO_FATAL_FAILURE(Choose(kOutputSelector, synth->InputPortName()));
        ASSERT_TRUE(window->IdleUntil([&] { return virus->IsOutputOpen() && Enabled(kRecv); }));
        ASSERT_TRUE(synth->WaitForReceived(1));
        synth->ClearReceived();
        virus->ClearSent();
        plugin->ClearRecords();
    }

    // A point of the editor's as the host window's coordinates (the editor fills the window).
    juce::Point<int> InWindow(juce::Point<int> screen) { return editor_testing::InWindow(*window, screen); }
    juce::Point<int> CentreOf(juce::Component* c) { return c->localPointToGlobal(c->getLocalBounds().getCentre()); }

    // The centre of knob `index` in the host window (its page must be the one shown).
    juce::Point<int> KnobCentre(int index)
    {
        return InWindow(OnMessageThread([&] { return CentreOf(Knob(index)); }));
    }

    void Press(const juce::Rectangle<int>& button) { window->Click(button.getCentreX(), button.getCentreY()); }

    void ShowPage(int page)
    {
        const juce::Point<int> tab = InWindow(OnMessageThread([&] {
            return CentreOf(Pages()->getTabbedButtonBar().getTabButton(page));
        }));
        window->Click(tab.x, tab.y);
        ASSERT_TRUE(window->IdleUntil([&] { return OnMessageThread([&] { return Pages()->getCurrentTabIndex(); }) == page; }));
    }

    // The pointer pressed at `at` (host window coordinates) and held; released by Release.
    void PressAndHold(juce::Point<int> at)
    {
        Display* d = window->Connection();
        int rx = 0, ry = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, window->Window(), DefaultRootWindow(d), at.x, at.y, &rx, &ry, &child);
        XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XSync(d, False);
    }
    void MoveTo(juce::Point<int> at)
    {
        Display* d = window->Connection();
        int rx = 0, ry = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, window->Window(), DefaultRootWindow(d), at.x, at.y, &rx, &ry, &child);
        XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
        XSync(d, False);
    }
    void Release()
    {
        Display* d = window->Connection();
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
    }

    void SetPatch(const Bytes& dump)
    {
        const juce::ScopedLock hold(virus->lock);
        virus->patch = virusti_test::PatchOf(dump);
    }
    VirusPatch Patch()
    {
        const juce::ScopedLock hold(virus->lock);
        return virus->patch;
    }

    std::unique_ptr<torvohost::LoadedPlugin> plugin;
    RecordingVirusTi* virus = nullptr;  // owned by the plug-in's wrapper
    std::unique_ptr<torvohost::EditorWindow> window;
};

}  // namespace virusti_editor_test
