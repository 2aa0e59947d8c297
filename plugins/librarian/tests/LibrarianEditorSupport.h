// What the tests of the librarian's editor share: the plug-in linked into this process and
// opened through its entry point by the headless host, its editor in the host's X11 window on
// the X server that DISPLAY names, the simulated synthesizer on JACK, and ways to look at the
// editor's controls on JUCE's message thread and to press them through the X server.
//
// The plug-in made is a ProbedLibrarian: a TorvoVirus that lets a test watch (or fail) every
// message it sends and see the moment it is deleted.
#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "EditorComponentTesting.h"
#include "EditorHost.h"
#include "EditorTesting.h"
#include "EditorWrapper.h"
#include "GuiRuntime.h"
#include "HeadlessHost.h"
#include "JackTestSupport.h"
#include "LibrarianChunks.h"
#include "PluginWrapper.h"
#include "RtMidi.h"
#include "TorvoVirus.h"
#include "VirusEditor.h"

namespace librarian_test {

// What happened, in order, from whichever thread.
class EventLog {
public:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(event);
    }
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return events;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        events.clear();
    }

private:
    mutable std::mutex lock;
    std::vector<std::string> events;
};

class ProbedLibrarian : public TorvoVirus {
public:
    static constexpr const char* kFailure = "MIDI device went away";

    ~ProbedLibrarian() override
    {
        if (log != nullptr)
            log->Add("plug-in deleted");
    }

    // Every message the link writes, before it goes to the port (or fails).
    void Send(const uint8_t* data, int length) override
    {
        std::function<void(const Bytes&)> probe;
        bool fail = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            probe = onSend;
            fail = failSends;
        }
        if (probe)
            probe(Bytes(data, data + length));
        if (fail)
            throw RtMidiError(kFailure, RtMidiError::DRIVER_ERROR);
        TorvoVirus::Send(data, length);
    }

    void SetProbe(std::function<void(const Bytes&)> probe)
    {
        std::lock_guard<std::mutex> hold(lock);
        onSend = std::move(probe);
    }
    void SetFailing(bool failing)
    {
        std::lock_guard<std::mutex> hold(lock);
        failSends = failing;
    }

    EventLog* log = nullptr;  // set before the plug-in is closed

    // The last one the factory made.
    static ProbedLibrarian* last;

private:
    std::mutex lock;
    std::function<void(const Bytes&)> onSend;
    bool failSends = false;
};

inline ProbedLibrarian* ProbedLibrarian::last = nullptr;

inline HALCYR::IPlugin* CreateProbedLibrarian(HALCYR::IHost*)
{
    ProbedLibrarian::last = new ProbedLibrarian();
    return ProbedLibrarian::last;
}

// The columns of a row: where the editor puts them.
enum Column { nameColumn = 10, recvColumn = 110, sendColumn = 170, exportColumn = 230, importColumn = 290 };
inline int RowTop(int row) { return 10 + 24 * row; }

// A row as the editor shows it.
struct RowView {
    std::string name;
    bool recv = false, send = false, exportEnabled = false, importEnabled = false;
};

using editor_testing::OnMessageThread;

// The child of `parent` whose top left corner is (x, y) and that is a T; null if none.
template <typename T>
T* ChildAt(juce::Component* parent, int x, int y)
{
    for (auto* child : parent->getChildren())
        if (auto* found = dynamic_cast<T*>(child))
            if (child->getX() == x && child->getY() == y)
                return found;
    return nullptr;
}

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
        HALCYR::RegisterPluginFactory(&CreateProbedLibrarian);
        ASSERT_NO_FATAL_FAILURE(OpenPluginAndEditor());
    }

    // A new plug-in instance, opened as a host opens it, with its editor in the host's window.
    void OpenPluginAndEditor()
    {
        window.reset();
        std::string error;
        plugin = torvohost::LoadedPlugin::FromEntryPoint(&VSTPluginMain, &error);
        ASSERT_TRUE(plugin) << error;
        librarian = ProbedLibrarian::last;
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
    VirusEditor* Editor()
    {
        return OnMessageThread([&]() -> VirusEditor* {
            if (plugin == nullptr || plugin->Effect() == nullptr)
                return nullptr;
            auto* wrapper = static_cast<HALCYR::PluginWrapper*>(plugin->Effect()->user)->editor;
            if (wrapper == nullptr || wrapper->getNumChildComponents() != 1)
                return nullptr;
            return dynamic_cast<VirusEditor*>(wrapper->getChildComponent(0));
        });
    }

    RowView Row(int row)
    {
        return OnMessageThread([&] {
            RowView view;
            VirusEditor* editor = Editor();
            if (editor == nullptr)
                return view;
            const int y = RowTop(row);
            if (auto* box = ChildAt<juce::TextEditor>(editor, nameColumn, y))
                view.name = box->getText().toStdString();
            auto enabled = [&](int x) {
                auto* button = ChildAt<juce::TextButton>(editor, x, y);
                return button != nullptr && button->isEnabled();
            };
            view.recv = enabled(recvColumn);
            view.send = enabled(sendColumn);
            view.exportEnabled = enabled(exportColumn);
            view.importEnabled = enabled(importColumn);
            return view;
        });
    }

    std::string RowName(int row) { return Row(row).name; }

    // Idles until row `row` shows `name`; false (the row's last name in the failure) otherwise.
    ::testing::AssertionResult ShowsName(int row, const std::string& name)
    {
        if (window->IdleUntil([&] { return RowName(row) == name; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "row " << row << " shows '" << RowName(row) << "', not '" << name
                                             << "'";
    }

    juce::ComboBox* Selector(bool input)
    {
        VirusEditor* editor = Editor();
        return editor == nullptr ? nullptr : ChildAt<juce::ComboBox>(editor, 120, input ? 394 : 418);
    }

    // The selector's shown text ("" for no selection).
    std::string Selected(bool input)
    {
        return OnMessageThread([&] {
            juce::ComboBox* combo = Selector(input);
            return combo == nullptr || combo->getSelectedItemIndex() < 0 ? std::string()
                                                                          : combo->getText().toStdString();
        });
    }

    // Chooses the port `name` in a selector as the user's choice from its menu does: JUCE
    // selects the item and notifies the editor later.
    void Choose(bool input, const std::string& name)
    {
        const bool found = OnMessageThread([&] { return editor_testing::ChooseItem(Selector(input), name); });
        ASSERT_TRUE(found) << name << " is not offered";
    }

    // Both of the simulator's ports chosen, the input first; the simulator's record cleared.
    void ConnectToSimulator()
    {
        ASSERT_NO_FATAL_FAILURE(Choose(true, synth->OutputPortName()));
        ASSERT_TRUE(window->IdleUntil([&] { return librarian->IsInputOpen(); }));
        ASSERT_NO_FATAL_FAILURE(Choose(false, synth->InputPortName()));
        ASSERT_TRUE(window->IdleUntil([&] { return librarian->IsOutputOpen() && Row(15).recv; }));
        ASSERT_TRUE(synth->WaitForReceived(1));
        synth->ClearReceived();
    }

    // Presses a row's button with the pointer, through the X server.
    void Press(int row, Column column) { window->Click(column + 25, RowTop(row) + 10); }

    // A screen point as the host window's own coordinates.
    juce::Point<int> InWindow(juce::Point<int> screen) { return editor_testing::InWindow(*window, screen); }

    // Everything queued on the message thread before the call has run.
    static void Drain()
    {
        for (int i = 0; i < 2; ++i)
            HALCYR::RunOnMessageThread([] {});
    }

    std::unique_ptr<torvohost::LoadedPlugin> plugin;
    ProbedLibrarian* librarian = nullptr;  // owned by the plug-in's wrapper
    std::unique_ptr<torvohost::EditorWindow> window;
};

}  // namespace librarian_test
