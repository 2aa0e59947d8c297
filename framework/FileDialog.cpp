#include "FileDialog.h"

#include <mutex>

#include "GuiRuntime.h"
#include "ModalLoops.h"

namespace HALCYR {

namespace {

std::mutex handlerLock;
FileDialogHandler handler;

FileDialogHandler CurrentHandler()
{
    std::lock_guard<std::mutex> hold(handlerLock);
    return handler;
}

}  // namespace

std::string ChooseFile(const FileDialogRequest& request, const FileDialog& dialog)
{
    const ModalLoopScope scope;
    if (FileDialogHandler h = CurrentHandler())
        return h(request);
    // The last instance is closing, or the host's closing of an editor or an instance waits for
    // the loops open now: a new modal loop would hold the close up.
    if (GuiStopping() || WorkWaitsForModalLoops() || !dialog)
        return std::string();
    ConnectToXServer();
    return dialog();
}

void SetFileDialogHandler(FileDialogHandler newHandler)
{
    std::lock_guard<std::mutex> hold(handlerLock);
    handler = std::move(newHandler);
}

}  // namespace HALCYR
