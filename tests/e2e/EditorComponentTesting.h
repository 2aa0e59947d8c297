// For tests of an editor linked into the test process: its JUCE components, reached on JUCE's
// message thread, and points on them as the headless host's window sees them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <string>

#include "EditorHost.h"
#include "GuiRuntime.h"

namespace editor_testing {

// Runs `f` on JUCE's message thread and returns its answer.
template <typename F>
auto OnMessageThread(F f) -> decltype(f())
{
    decltype(f()) result{};
    HALCYR::RunOnMessageThread([&] { result = f(); });
    return result;
}

// Message thread. Selects the first item of `box` whose text is `text`, as the user's choice
// from its menu does (JUCE tells the listeners later); false when no item has that text.
inline bool ChooseItem(juce::ComboBox* box, const std::string& text)
{
    for (int i = 0; box != nullptr && i < box->getNumItems(); ++i) {
        if (box->getItemText(i).toStdString() == text) {
            box->setSelectedItemIndex(i, juce::sendNotificationAsync);
            return true;
        }
    }
    return false;
}

// A point on the screen as the host window's own coordinates.
inline juce::Point<int> InWindow(torvohost::EditorWindow& window, juce::Point<int> screen)
{
    Display* d = window.Connection();
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, DefaultRootWindow(d), window.Window(), screen.x, screen.y, &x, &y, &child);
    return {x, y};
}

}  // namespace editor_testing
