#include "ErrorBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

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

// Message thread.
void Present(const std::string& text)
{
    if (ErrorBoxHandler h = CurrentHandler()) {
        h(title, text);
        return;
    }
    // The last instance is closing, or the host's closing of an editor or an instance waits for
    // the loops open now: a new modal loop would hold the close up.
    if (GuiStopping() || WorkWaitsForModalLoops())
        return;
    ConnectToXServer();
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
        return;
    }
    if (manager->isThisTheMessageThread()) {
        // The caller's code is under the box's modal loop: the host's closing waits for it.
        const ModalLoopScope scope;
        Present(text);
        return;
    }
    juce::MessageManager::callAsync([text] { Present(text); });
}

void SetErrorBoxHandler(ErrorBoxHandler newHandler)
{
    std::lock_guard<std::mutex> hold(handlerLock);
    handler = std::move(newHandler);
}

}  // namespace HALCYR
