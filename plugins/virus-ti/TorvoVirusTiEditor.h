// TorvoVirusTi's editor window (430 x 590): the current patch's name, the buttons Recv, Send,
// Export and Import, the selectors of the MIDI input, the MIDI output and the part, and one
// knob for each of the plug-in's parameters on tabbed pages of 64.
//
// The plug-in never calls the editor: a 100 ms timer brings the patch name and the knobs up to
// date from the plug-in, whoever changed them (the synthesizer, the host's automation, a
// received or imported patch). Everything here runs on JUCE's message thread. The plug-in's
// `lock` is taken only to copy or replace the patch, to write the part and to copy the port
// names, and never across a dialog, a box, a component update or another plug-in operation.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "KnobComponent.h"
#include "KnobParamMapper.h"

class TorvoVirusTi;

class TorvoVirusTiEditor : public juce::Component,
                           public juce::Button::Listener,
                           public juce::ComboBox::Listener,
                           public juce::Timer {
public:
    static constexpr int kWidth = 430;
    static constexpr int kHeight = 590;
    static constexpr int kKnobsPerPage = 64;
    static constexpr int kTimerMs = 100;

    // Builds the layout, reading the system's port lists once, then Refresh, then starts the
    // timer. The knobs show 0.5 and the name box nothing until the first tick. `plugin` is not
    // owned and outlives the editor.
    explicit TorvoVirusTiEditor(TorvoVirusTi* plugin);
    // The children (and with the pages every knob and name label) first, then the mappers that
    // the knobs notified.
    ~TorvoVirusTiEditor() override;
    TorvoVirusTiEditor(const TorvoVirusTiEditor&) = delete;
    TorvoVirusTiEditor& operator=(const TorvoVirusTiEditor&) = delete;

    void paint(juce::Graphics& g) override;
    void buttonClicked(juce::Button* button) override;
    // Also called, later, for the selections that Refresh makes itself; writing the same port
    // name or part back changes nothing.
    void comboBoxChanged(juce::ComboBox* box) override;
    // The patch name and every knob that is not being dragged.
    void timerCallback() override;

    // "Send" enabled when the output is open, "Recv" when both ports are; the selectors show the
    // plug-in's port names and part (with change notification, delivered later).
    void Refresh();

    // Selects, with change notification, the first item whose text is `text` byte for byte in
    // UTF-8; without one (or without items) the selection stays as it was.
    static void SelectItemByText(juce::ComboBox* box, const std::string& text);

    // The open-file dialog of Export and Import: "Choose your patch", "*.viruspatch", starting
    // in the user's home folder; the system's own dialog where there is one. The chosen file's
    // full path in UTF-8, "" when cancelled. The process's current folder is as before.
    static std::string ChoosePatchFile();
    // Writes a copy of the plug-in's patch to a chosen file (raw SysEx); a box when that fails.
    void ExportPatch();
    // Replaces the plug-in's patch with a chosen file's contents; a box when it cannot be read.
    // Sends nothing and changes no parameter.
    void ImportPatch();

private:
    void CreateKnobPages();
    void AddLabel(juce::Component* parent, const juce::String& text, float x, float y, float width, float height,
                  float fontHeight);
    juce::ComboBox* AddSelector(int y, int width);
    juce::TextButton* AddButton(const char* text, int x);

    TorvoVirusTi* plugin;
    juce::TextButton* recvButton = nullptr;
    juce::TextButton* sendButton = nullptr;
    juce::TextButton* exportButton = nullptr;
    juce::TextButton* importButton = nullptr;
    juce::TextEditor* nameBox = nullptr;
    juce::ComboBox* inputCombo = nullptr;
    juce::ComboBox* outputCombo = nullptr;
    juce::ComboBox* partCombo = nullptr;
    // One each per parameter, in parameter order: knob i notifies mapper i, which holds index i.
    // The mappers are the editor's; the knobs belong to their pages.
    std::vector<KnobParamMapper*> mappers;
    std::vector<HALCYR::KnobComponent*> knobs;
};
