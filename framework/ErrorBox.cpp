#include "ErrorBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <mutex>

#include "GuiRuntime.h"
#include "ModalLoops.h"

namespace HALCYR {

namespace {

std::mutex handlerLock;
ErrorBoxHandler handler;

ErrorBoxHandler CurrentHandler()
{
    std::lock_guard<std::mutex> hold(handlerLock);
    return handler;
}

const char* const title = "Error";

// Any thread: a box that cannot be shown still reaches whoever reads the host's output (a render
// without a display, a host started from a terminal). One write, so lines from other threads do
// not cut into it.
void WriteToStandardError(const std::string& text)
{
    const std::string line = std::string(title) + ": " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Message thread.
void Present(const std::string& text)
{
    if (ErrorBoxHandler h = CurrentHandler()) {
        h(title, text);
        return;
    }
    // The last instance is closing, or the host's closing of an editor or an instance waits for
    // the loops open now: a new modal loop would hold the close up. Without a display (DISPLAY
    // unset, no X server reachable) JUCE's box would dereference the screen it cannot find.
    if (GuiStopping() || WorkWaitsForModalLoops() || !CanShowWindows()) {
        WriteToStandardError(text);
        return;
    }
    juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, title,
                                      juce::String::fromUTF8(text.c_str()));
}

}  // namespace

void ShowErrorBox(const std::string& text)
{
    juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr) {
        if (ErrorBoxHandler h = CurrentHandler())
            h(title, text);
        else
            WriteToStandardError(text);
        return;
    }
    if (manager->isThisTheMessageThread()) {
        // The caller's code is under the box's modal loop: the host's closing waits for it.
        const ModalLoopScope scope;
        Present(text);
        return;
    }
    if (!juce::MessageManager::callAsync([text] { Present(text); }))
        WriteToStandardError(text);
}

void SetErrorBoxHandler(ErrorBoxHandler newHandler)
{
    std::lock_guard<std::mutex> hold(handlerLock);
    handler = std::move(newHandler);
}

}  // namespace HALCYR
