// The warning box the plug-ins show when a device or a file fails: titled "Error", with the
// failure's text and one button.
#pragma once

#include <functional>
#include <string>

namespace HALCYR {

// Any thread. On JUCE's message thread the box is shown at once and the call returns when the
// user has dismissed it; a modal loop runs inside the call meanwhile and delivers other
// messages, timers and hand-offs from other threads. From any other thread (the host's
// dispatcher during a state load, a MIDI thread) the box is handed to the message thread and
// the call returns at once, without waiting for it. Either way, never hold a lock while
// calling: the modal loop may run code that takes it, and the box may stay open for minutes.
// A box shown at once is a modal loop of the caller's (ModalLoops.h): when the host closes the
// editor or the plug-in meanwhile, the box ends as if dismissed and the closing waits until the
// caller's handler has returned.
// A box that cannot be shown (JUCE's GUI side down, no X server reachable, the last instance
// closing) writes "Error: " and its text as one line to standard error instead, and the call
// returns at once.
void ShowErrorBox(const std::string& text);

// Receives every box instead of the screen: the title and the text, on the thread that would
// have shown the box (JUCE's message thread; the caller's while the GUI side is down).
using ErrorBoxHandler = std::function<void(const std::string& title, const std::string& text)>;

// Tests: send every box to `handler` from now on; an empty handler brings real boxes back.
void SetErrorBoxHandler(ErrorBoxHandler handler);

}  // namespace HALCYR
