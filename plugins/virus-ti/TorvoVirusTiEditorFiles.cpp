// The editor's Export and Import, and the open-file dialog both use.
#include "ErrorBox.h"
#include "FileDialog.h"
#include "TorvoVirusTi.h"
#include "TorvoVirusTiEditor.h"

namespace {

// Puts the process's current folder back when it goes. JUCE 7's native chooser on Linux makes
// the dialog's starting folder the process's current one to start zenity there, and leaves it
// so; the current folder is the host's, not ours.
class CurrentFolderKeeper {
public:
    CurrentFolderKeeper() : folder(juce::File::getCurrentWorkingDirectory()) {}
    ~CurrentFolderKeeper()
    {
        if (folder != juce::File() && folder != juce::File::getCurrentWorkingDirectory())
            folder.setAsCurrentWorkingDirectory();
    }
    CurrentFolderKeeper(const CurrentFolderKeeper&) = delete;
    CurrentFolderKeeper& operator=(const CurrentFolderKeeper&) = delete;

private:
    const juce::File folder;
};

const char* const kTitle = "Choose your patch";
const char* const kPattern = "*.viruspatch";

// The system's own open-file dialog (zenity or kdialog on Linux, when installed), JUCE's
// dialog box around its file browser otherwise. Modal: returns when the user has chosen.
std::string ShowOpenDialog()
{
    const CurrentFolderKeeper keeper;
    juce::FileChooser chooser(kTitle, juce::File::getSpecialLocation(juce::File::userHomeDirectory), kPattern, true);
    if (!chooser.browseForFileToOpen(nullptr))
        return std::string();
    return chooser.getResult().getFullPathName().toStdString();
}

}  // namespace

std::string TorvoVirusTiEditor::ChoosePatchFile()
{
    HALCYR::FileDialogRequest request;
    request.title = kTitle;
    request.patterns = kPattern;
    request.save = false;
    return HALCYR::ChooseFile(request, &ShowOpenDialog);
}

void TorvoVirusTiEditor::ExportPatch()
{
    const std::string path = ChoosePatchFile();
    if (path.empty())
        return;
    // Taken only now, after the dialog: a patch may have arrived meanwhile.
    VirusPatch copy;
    {
        const juce::ScopedLock hold(plugin->lock);
        copy = plugin->patch;
    }
    if (!copy.SaveToFile(path))
        HALCYR::ShowErrorBox("Failed saving file.");
}

void TorvoVirusTiEditor::ImportPatch()
{
    const std::string path = ChoosePatchFile();
    if (path.empty())
        return;
    VirusPatch loaded;
    if (!loaded.LoadFromFile(path)) {
        HALCYR::ShowErrorBox("Failed importing file.");
        return;
    }
    {
        const juce::ScopedLock hold(plugin->lock);
        plugin->patch = loaded;
    }
    Refresh();
}
