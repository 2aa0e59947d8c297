/*
 * Builds the editor's controls once and then keeps them in step with the plug-in. A press travels
 * from buttonClicked through the id maps to HandleButton, which calls the plug-in or the file
 * actions; a port choice goes through comboBoxChanged. State flows back through Refresh, which
 * reads the plug-in afresh and keeps only downloadOk of its own. The child pointers are shared by
 * these paths, so the controls must exist before registration and outlast it.
 */
#include "VirusEditor.h"

#include "MidiPortLists.h"
#include "TorvoVirus.h"

namespace {

const juce::Colour kBackground(0xFF303040);
const char* const kReceiving = "< receiving ... >";
const char* const kFailed = "< failed >";

// Rows are 20 pixels high on a pitch of 24: row 15 starts at 10 + 24 * 15 = 370 and ends at 390,
// just above the selectors at 394.
int RowTop(int row) { return 10 + 24 * row; }

// A patch name is the dump's bytes as they are: Virus names are 7-bit ASCII, and a byte above
// 0x7F (a file that is not a Virus dump) is shown as the Latin-1 character of that value
// rather than handed to JUCE as broken UTF-8.
juce::String NameText(const std::string& name)
{
    juce::String text;
    // Where char is signed, 0xE9 is -23; going through unsigned char makes it 233 again before it
    // is widened, so it becomes U+00E9.
    for (const char c : name)
        text += juce::String::charToString(static_cast<juce::juce_wchar>(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

VirusEditor::VirusEditor(TorvoVirus* owner) : plugin(owner)
{
    setBounds(0, 0, 400, 500);
    for (bool& ok : downloadOk)
        ok = true;
    try {
        for (int k = 0; k < kRows; ++k) {
            const int y = RowTop(k);
            auto* nameBox = new juce::TextEditor(juce::String(), 0);
            nameBox->setReadOnly(true);
            nameBox->setBounds(10, y, 90, 20);
            addAndMakeVisible(nameBox);
            nameBoxes[k] = nameBox;
            AddButton("yo", "Recv", recvButtonIdBase + k, 110, y);
            AddButton("yo2", "Send", sendButtonIdBase + k, 170, y);
            AddButton("yo2", "Export", exportButtonIdBase + k, 230, y);
            AddButton("yo2", "Import", importButtonIdBase + k, 290, y);
        }
        AddLabel("Virus MIDI input:", 10.0f, 394.0f, 105.0f);
        // The ports are listed once, here: one that appears later is not offered by this editor.
        inputCombo = AddPortSelector(ListInputPorts(), 394);
        AddLabel("Virus MIDI output:", 10.0f, 418.0f, 105.0f);
        outputCombo = AddPortSelector(ListOutputPorts(), 418);
        AddLabel("Torvo Morvane z388", 10.0f, 442.0f, 140.0f);
        // Registration comes last because Refresh dereferences every name box, button and
        // selector.
        plugin->RegisterEditor(this);
    } catch (...) {
        // No destructor runs for a half-made editor: the children made so far go here.
        deleteAllChildren();
        throw;
    }
}

VirusEditor::~VirusEditor()
{
    // Once the children are gone, a Refresh from the plug-in would use dangling pointers.
    plugin->UnregisterEditor(this);
    deleteAllChildren();
}

void VirusEditor::AddButton(const juce::String& name, const juce::String& text, int id, int x, int y)
{
    auto* button = new juce::TextButton(name, juce::String());
    button->setButtonText(text);
    button->setBounds(x, y, 50, 20);
    // Both directions are kept: a click arrives as a pointer and needs its id, while Refresh
    // starts from an id and needs the button.
    buttonIds[button] = id;
    buttonsById[id] = button;
    button->addListener(this);
    addAndMakeVisible(button);
}

void VirusEditor::AddLabel(const juce::String& text, float x, float y, float width)
{
    auto* label = new juce::DrawableText();
    label->setBoundingBox(juce::Parallelogram<float>({x, y}, {x + width, y}, {x, y + 25.0f}));
    label->setFont(juce::Font(16.0f, juce::Font::plain), true);
    label->setText(text);
    addAndMakeVisible(label);
}

juce::ComboBox* VirusEditor::AddPortSelector(const std::vector<std::string>& ports, int y)
{
    auto* combo = new juce::ComboBox("yo3");
    // Item ids start at 1 because JUCE reserves 0 for "nothing selected".
    for (size_t i = 0; i < ports.size(); ++i)
        combo->addItem(juce::String::fromUTF8(ports[i].c_str()), static_cast<int>(i) + 1);
    combo->setBounds(120, y, 200, 20);
    combo->addListener(this);
    addAndMakeVisible(combo);
    return combo;
}

void VirusEditor::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
    Refresh();
}

void VirusEditor::Refresh()
{
    for (int k = 0; k < kRows; ++k)
        nameBoxes[k]->setText(downloadOk[k] ? NameText(plugin->GetPatch(k).GetName()) : juce::String(kFailed), false);
    const bool outputOpen = plugin->IsOutputOpen();
    // A receive request goes out and its answer comes in, so Recv needs both ports, Send only the
    // output. Export and Import work without ports and stay enabled.
    const bool bothOpen = outputOpen && plugin->IsInputOpen();
    for (int k = 0; k < kRows; ++k) {
        // operator[] would insert a null pointer for an unknown id, so this relies on the
        // constructor having added both buttons for every row.
        buttonsById[sendButtonIdBase + k]->setEnabled(outputOpen);
        buttonsById[recvButtonIdBase + k]->setEnabled(bothOpen);
    }
    SelectItemByText(inputCombo, plugin->GetInputPortName());
    SelectItemByText(outputCombo, plugin->GetOutputPortName());
}

void VirusEditor::SelectItemByText(juce::ComboBox* combo, const std::string& text)
{
    for (int i = 0; i < combo->getNumItems(); ++i) {
        if (combo->getItemText(i).toStdString() == text) {
            // The notification leads to comboBoxChanged, which stores the same name and refreshes
            // again; that Refresh finds the item already selected, so the cycle ends.
            combo->setSelectedItemIndex(i, juce::sendNotificationAsync);
            return;
        }
    }
}

void VirusEditor::buttonClicked(juce::Button* button)
{
    const auto found = buttonIds.find(button);
    // 0 lies in none of the id ranges, so an unknown button does nothing.
    HandleButton(found != buttonIds.end() ? found->second : 0);
}

void VirusEditor::HandleButton(int id)
{
    // Each action owns kRows consecutive ids: 1205 is Recv for row 1205 - 1201 = 4. The bases are
    // 100 apart, so kRows must not exceed 100 or the ranges would overlap.
    if (id >= recvButtonIdBase && id < recvButtonIdBase + kRows) {
        const int k = id - recvButtonIdBase;
        nameBoxes[k]->setText(kReceiving, false);
        // The flag is set before Refresh, which chooses by it between the slot's stored name and
        // the failure text.
        downloadOk[k] = plugin->RequestPatch(k);
        Refresh();
    } else if (id >= sendButtonIdBase && id < sendButtonIdBase + kRows) {
        plugin->SendPatch(id - sendButtonIdBase);
    } else if (id >= exportButtonIdBase && id < exportButtonIdBase + kRows) {
        ExportPatch(id - exportButtonIdBase);
    } else if (id >= importButtonIdBase && id < importButtonIdBase + kRows) {
        ImportPatch(id - importButtonIdBase);
    }
}

void VirusEditor::comboBoxChanged(juce::ComboBox* combo)
{
    // Only a selection change notifies, so an item is selected; the guard is for a cleared one.
    const int index = combo->getSelectedItemIndex();
    if (index < 0)
        return;
    const std::string name = combo->getItemText(index).toStdString();
    if (combo == inputCombo) {
        plugin->SetInputPortName(name);
        // Setting a port can change which ports are open, and with that which buttons are enabled.
        Refresh();
    } else if (combo == outputCombo) {
        plugin->SetOutputPortName(name);
        Refresh();
    }
}
