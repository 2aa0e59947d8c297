// The file dialogs the editors show to export and import patches, behind one seam: the plug-in
// brings its own dialog (JUCE's dialog box around a file browser, the system's native chooser,
// whichever it uses) as a function, and tests answer in its place without a modal loop.
#pragma once

#include <functional>
#include <string>

namespace HALCYR {

// What the dialog asks, as the plug-in describes it: what a test's answer is checked against.
struct FileDialogRequest {
    std::string title;
    std::string instructions;  // empty for a dialog that shows none
    std::string patterns;      // wildcard patterns separated by semicolons: "*.viruspatch;*.mid"
    bool save = false;         // true: the user names a file to write; false: one to read
};

// Shows the plug-in's dialog modally and answers the chosen file's full path in UTF-8, empty
// when the user cancelled.
using FileDialog = std::function<std::string()>;

// JUCE's message thread, from an editor's handler. Runs `dialog` and answers what it answers;
// while a test's handler is set, asks the handler with `request` instead and never runs
// `dialog`. The dialog is a modal loop of the caller's (ModalLoops.h): when the host closes the
// editor or the plug-in meanwhile, the dialog ends as if cancelled and the closing waits until
// the caller's handler has returned. While the last instance is closing: empty, nothing shown.
std::string ChooseFile(const FileDialogRequest& request, const FileDialog& dialog);

// Receives every request instead of the screen, on the message thread, and answers a path
// (empty: cancelled).
using FileDialogHandler = std::function<std::string(const FileDialogRequest& request)>;

// Tests: send every request to `handler` from now on; an empty handler brings real dialogs back.
void SetFileDialogHandler(FileDialogHandler handler);

}  // namespace HALCYR
