// JUCE's GUI side lives exactly while at least one instance of the deliverable lives.
#pragma once

namespace HALCYR {

// Host UI thread (the thread that becomes JUCE's message thread).
void StartGui();

// Host UI thread. Delivers whatever is still queued for JUCE's message loop first: JUCE
// deletes some components through posted messages, and shutting down with them pending
// crashes.
void StopGui();

}  // namespace HALCYR
