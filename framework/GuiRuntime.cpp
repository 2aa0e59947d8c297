#include "GuiRuntime.h"

#include <juce_events/juce_events.h>

namespace juce {
// Defined by juce_events for every platform, declared in no public header.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace HALCYR {

void StartGui() { juce::initialiseJuce_GUI(); }

void StopGui()
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr) {
        // Bounded: a message that keeps posting itself must not hang the host's close.
        for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue(true); ++i) {
        }
    }
    juce::shutdownJuce_GUI();
}

}  // namespace HALCYR
