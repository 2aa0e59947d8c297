// TorvoMorvane's editor window: one row for each of the plug-in's 16 patch slots (the patch's
// name and the buttons Recv, Send, Export and Import) and the two MIDI port selectors.
//
// It keeps no copy of the plug-in's state and has no timer: Refresh shows the state as it is,
// each time the editor paints, after each of its own actions, and when the plug-in has stored a
// patch received from the synthesizer (TorvoVirus::RefreshAllEditors). Everything here runs on
// JUCE's message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <string>
#include <vector>

#include "ILibrarianEditor.h"

class TorvoVirus;

class VirusEditor : public juce::Component,
                    public juce::Button::Listener,
                    public juce::ComboBox::Listener,
                    public ILibrarianEditor {
public:
    static constexpr int kRows = 16;
    static constexpr int sendButtonIdBase = 1101;
    static constexpr int recvButtonIdBase = 1201;
    static constexpr int exportButtonIdBase = 1301;
    static constexpr int importButtonIdBase = 1401;

    // The file kinds the dialogs offer: pairs of a description and a wildcard pattern, each
    // item ending in a NUL, the list ending in an empty item.
    static const char kExportFormats[];
    static const char kImportFormats[];

    // Builds the fixed layout and registers with the plug-in, which outlives the editor. Selects
    // nothing and shows nothing of the plug-in yet: that is the first paint's Refresh.
    explicit VirusEditor(TorvoVirus* plugin);
    // Unregisters first, then deletes the children.
    ~VirusEditor() override;
    VirusEditor(const VirusEditor&) = delete;
    VirusEditor& operator=(const VirusEditor&) = delete;

    void paint(juce::Graphics& g) override;

    // The slots' names (or "< failed >" for a row whose last receive request failed), the
    // buttons that the open ports allow, and the stored port names in the selectors. Every
    // setter used leaves a control alone that already shows what it is given, so a Refresh
    // during paint causes no further painting.
    void Refresh() override;

    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* combo) override;

    // The action behind a button id; an id of no button does nothing.
    void HandleButton(int id);

    // Selects, with change notification, the first item whose text is exactly `text` (byte for
    // byte in UTF-8, letter case counting); without one the selection stays as it is. JUCE
    // delivers the notification later, to comboBoxChanged, and only when the selection changed.
    static void SelectItemByText(juce::ComboBox* combo, const std::string& text);

    // The modal file dialog of both file actions, for `formats` (a list like kExportFormats) in
    // save or open mode. Answers the chosen file's full path in UTF-8, empty when cancelled; on a
    // choice, `midiFile` (when not null) tells whether the file's extension is exactly ".mid".
    static std::string ChoosePatchFile(const char* formats, bool save, bool* midiFile);
    // Writes slot `slot`'s patch to a file the user names: a Standard MIDI File for ".mid", raw
    // SysEx for any other name. Changes neither the slot nor the editor; sends nothing.
    void ExportPatch(int slot);
    // Reads a raw SysEx file the user chooses into slot `slot`, whatever it holds, and shows it.
    // Sends nothing and leaves the row's receive flag alone.
    void ImportPatch(int slot);

private:
    // Row k's flag: the result of row k's last receive request; true until the first one.
    bool downloadOk[kRows];
    TorvoVirus* plugin;
    std::map<juce::Component*, int> buttonIds;
    std::map<int, juce::Component*> buttonsById;
    juce::TextEditor* nameBoxes[kRows];
    juce::ComboBox* inputCombo = nullptr;
    juce::ComboBox* outputCombo = nullptr;

    void AddButton(const juce::String& name, const juce::String& text, int id, int x, int y);
    void AddLabel(const juce::String& text, float x, float y, float width);
    juce::ComboBox* AddPortSelector(const std::vector<std::string>& ports, int y);
};
