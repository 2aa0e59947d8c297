// The librarian editor's two file actions, Export and Import, and the dialog they share.
#include <vector>

#include "ErrorBox.h"
#include "FileDialog.h"
#include "TorvoVirus.h"
#include "VirusEditor.h"
#include "VirusPatch.h"

// String literals end in one more NUL, which makes the list's closing empty item.
const char VirusEditor::kExportFormats[] = "Raw sysex (*.viruspatch)\0*.viruspatch\0Midi (*.mid)\0*.mid\0";
const char VirusEditor::kImportFormats[] = "Raw sysex (*.viruspatch)\0*.viruspatch\0";

namespace {

// The patterns of a format list, "*.viruspatch;*.mid": the second item of every pair.
std::string PatternsOf(const char* formats)
{
    std::string patterns;
    const char* item = formats;
    while (*item != '\0') {
        const char* pattern = item + std::char_traits<char>::length(item) + 1;
        if (*pattern == '\0')
            break;
        if (!patterns.empty())
            patterns += ';';
        patterns += pattern;
        item = pattern + std::char_traits<char>::length(pattern) + 1;
    }
    return patterns;
}

// JUCE's own dialog box around its file browser, filtering with the patterns alone (every
// folder is listed; JUCE matches the patterns without regard to letter case). It starts in the
// process's current folder.
std::string ShowPatchFileDialog(const juce::String& patterns, bool save)
{
    const juce::WildcardFileFilter filter(patterns, juce::String(), juce::String());
    const int flags = juce::FileBrowserComponent::canSelectFiles |
                      (save ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode);
    juce::FileBrowserComponent browser(flags, juce::File(), &filter, nullptr);
    // Declared after the browser, so it goes first: JUCE's dialog refers to the browser to the end.
    juce::FileChooserDialogBox dialog("Export patch", "Choose a file name for your patch.", browser, true,
                                      juce::Colour(0xFFB8B8B8));
    if (!dialog.show(0, 0))
        return std::string();
    return browser.getSelectedFile(0).getFullPathName().toStdString();
}

}  // namespace

std::string VirusEditor::ChoosePatchFile(const char* formats, bool save, bool* midiFile)
{
    HALCYR::FileDialogRequest request;
    // Both dialogs carry these texts; only the browser's mode tells them apart.
    request.title = "Export patch";
    request.instructions = "Choose a file name for your patch.";
    request.patterns = PatternsOf(formats);
    request.save = save;
    const juce::String patterns = juce::String::fromUTF8(request.patterns.c_str());
    const std::string path = HALCYR::ChooseFile(request, [&] { return ShowPatchFileDialog(patterns, save); });
    if (path.empty())
        return path;
    if (midiFile != nullptr) {
        // The extension is the name's last dot and what follows it, compared exactly: ".MID"
        // is not a MIDI file here.
        const juce::File chosen = juce::File::createFileWithoutCheckingPath(juce::String::fromUTF8(path.c_str()));
        *midiFile = chosen.getFileExtension() == ".mid";
    }
    return path;
}

void VirusEditor::ExportPatch(int slot)
{
    bool midiFile = false;
    const std::string path = ChoosePatchFile(kExportFormats, true, &midiFile);
    if (path.empty())
        return;
    // Taken only now: patches may have arrived while the dialog was open.
    const VirusPatch patch = plugin->GetPatch(slot);
    const bool written = midiFile ? patch.SaveAsMidiFile(path) : patch.SaveToFile(path);
    if (!written)
        HALCYR::ShowErrorBox("Failed saving file.");
}

void VirusEditor::ImportPatch(int slot)
{
    bool midiFile = false;
    const std::string path = ChoosePatchFile(kImportFormats, false, &midiFile);
    if (path.empty())
        return;
    VirusPatch patch;
    if (!patch.LoadFromFile(path)) {
        HALCYR::ShowErrorBox("Failed importing file.");
        return;
    }
    plugin->SetPatch(slot, patch);
    Refresh();
}
