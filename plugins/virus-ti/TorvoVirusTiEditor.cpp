#include "TorvoVirusTiEditor.h"

#include <memory>

#include "MidiPortLists.h"
#include "TorvoVirusTi.h"

namespace {

const juce::Colour kBackground(0xFF101010);
const juce::Colour kText(0xFFFFFFFF);
const juce::Colour kTabColour(64, 64, 64);

// Patch and parameter names are single bytes as the synthesizer keeps them (7-bit ASCII in
// practice); a byte above 0x7F, from a file that is no Virus dump, shows as the Latin-1
// character of that value instead of reaching JUCE as broken UTF-8.
juce::String SingleByteText(const std::string& text)
{
    juce::String out;
    out.preallocateBytes(text.size());
    for (const char c : text)
        out += juce::String::charToString(static_cast<juce::juce_wchar>(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8(const juce::String& text) { return text.toStdString(); }

// A knob page: draws nothing, and takes the knobs and name labels on it along when it goes.
class KnobPage : public juce::Component {
public:
    ~KnobPage() override { deleteAllChildren(); }
};

}  // namespace

TorvoVirusTiEditor::TorvoVirusTiEditor(TorvoVirusTi* owner) : plugin(owner)
{
    setBounds(0, 0, kWidth, kHeight);
    try {
        nameBox = new juce::TextEditor(juce::String(), 0);
        nameBox->setReadOnly(true);
        nameBox->setBounds(10, 10, 90, 20);
        addAndMakeVisible(nameBox);

        recvButton = AddButton("Recv", 110);
        sendButton = AddButton("Send", 170);
        exportButton = AddButton("Export", 230);
        importButton = AddButton("Import", 290);

        AddLabel(this, "Virus MIDI input:", 10.0f, 34.0f, 105.0f, 25.0f, 16.0f);
        inputCombo = AddSelector(34, 200);
        for (const std::string& name : ListInputPorts())
            inputCombo->addItem(juce::String::fromUTF8(name.c_str()), inputCombo->getNumItems() + 1);

        AddLabel(this, "Virus MIDI output:", 10.0f, 58.0f, 105.0f, 25.0f, 16.0f);
        outputCombo = AddSelector(58, 200);
        for (const std::string& name : ListOutputPorts())
            outputCombo->addItem(juce::String::fromUTF8(name.c_str()), outputCombo->getNumItems() + 1);

        AddLabel(this, "Virus Part:", 10.0f, 82.0f, 105.0f, 25.0f, 16.0f);
        partCombo = AddSelector(82, 100);
        for (int i = 1; i <= 16; ++i)
            partCombo->addItem(juce::String::formatted("Part %.2d", i), i);

        AddLabel(this, "TorvoVirusTi z388", 270.0f, 82.0f, 140.0f, 25.0f, 16.0f);

        CreateKnobPages();
    } catch (...) {
        // No destructor runs for a half-made editor: what was made so far goes here.
        deleteAllChildren();
        knobs.clear();
        for (KnobParamMapper* mapper : mappers)
            delete mapper;
        throw;
    }
    Refresh();
    startTimer(kTimerMs);
}

TorvoVirusTiEditor::~TorvoVirusTiEditor()
{
    // The pages go with the tabbed component, the knobs with their pages; only then the
    // mappers, so that no knob is left that could notify one.
    deleteAllChildren();
    knobs.clear();
    for (KnobParamMapper* mapper : mappers)
        delete mapper;
    mappers.clear();
}

juce::TextButton* TorvoVirusTiEditor::AddButton(const char* text, int x)
{
    auto* button = new juce::TextButton(juce::String(), juce::String());
    addAndMakeVisible(button);
    button->setButtonText(text);
    button->setBounds(x, 10, 50, 20);
    button->addListener(this);
    return button;
}

juce::ComboBox* TorvoVirusTiEditor::AddSelector(int y, int width)
{
    auto* box = new juce::ComboBox(juce::String());
    addAndMakeVisible(box);
    box->setBounds(120, y, width, 20);
    box->addListener(this);
    return box;
}

void TorvoVirusTiEditor::AddLabel(juce::Component* parent, const juce::String& text, float x, float y, float width,
                                  float height, float fontHeight)
{
    auto* label = new juce::DrawableText();
    parent->addAndMakeVisible(label);
    // JUCE 7 takes the box as a plain parallelogram: top left, top right, bottom left.
    label->setBoundingBox(juce::Parallelogram<float>({x, y}, {x + width, y}, {x, y + height}));
    label->setFont(juce::Font(fontHeight, juce::Font::plain), true);
    label->setText(text);
    label->setColour(kText);
}

void TorvoVirusTiEditor::CreateKnobPages()
{
    auto* pages = new juce::TabbedComponent(juce::TabbedButtonBar::TabsAtBottom);
    addAndMakeVisible(pages);
    pages->setBounds(10, 120, 410, 470);

    juce::Component* page = nullptr;
    int x = 10, y = 10, j = 0;
    for (int i = 0; i < plugin->GetNumParameters(); ++i) {
        if (j % 4 == 0 && j > 0) {
            x = 10;
            y += 26;
        }
        if (page == nullptr) {
            page = new KnobPage();
            pages->addTab("Page " + juce::String(pages->getNumTabs() + 1), kTabColour, page, true);
            x = 10;
            y = 10;
            j = 0;
        }
        mappers.reserve(mappers.size() + 1);
        knobs.reserve(knobs.size() + 1);
        std::unique_ptr<KnobParamMapper> mapper(new KnobParamMapper(i, plugin));
        auto* knob = new HALCYR::KnobComponent(mapper.get());
        knob->setTopLeftPosition(x, y);
        page->addAndMakeVisible(knob);
        AddLabel(page, SingleByteText(plugin->GetParameterName(i)), float(x + 18), float(y), 66.0f, 10.0f, 10.0f);
        knobs.push_back(knob);
        mappers.push_back(mapper.release());
        x += 96;
        if (++j == kKnobsPerPage)
            page = nullptr;
    }
    pages->setTabBarDepth(30);
    pages->setIndent(5);
}

void TorvoVirusTiEditor::paint(juce::Graphics& g) { g.fillAll(kBackground); }

void TorvoVirusTiEditor::Refresh()
{
    // The open states and the part are single values written whole: read without the lock.
    sendButton->setEnabled(plugin->IsOutputOpen());
    recvButton->setEnabled(plugin->IsInputOpen() && plugin->IsOutputOpen());
    std::string inputName, outputName;
    {
        const juce::ScopedLock hold(plugin->lock);
        inputName = plugin->midiInName;
        outputName = plugin->midiOutName;
    }
    SelectItemByText(inputCombo, inputName);
    SelectItemByText(outputCombo, outputName);
    // A part outside 0..15 selects nothing.
    partCombo->setSelectedItemIndex(plugin->part.load(), juce::sendNotification);
}

void TorvoVirusTiEditor::SelectItemByText(juce::ComboBox* box, const std::string& text)
{
    for (int i = 0; i < box->getNumItems(); ++i) {
        if (Utf8(box->getItemText(i)) == text) {
            box->setSelectedItemIndex(i, juce::sendNotification);
            return;
        }
    }
}

void TorvoVirusTiEditor::buttonClicked(juce::Button* button)
{
    if (button == recvButton) {
        // The patch arrives later through the MIDI input and shows on the next ticks.
        plugin->RequestPatch();
        Refresh();
    } else if (button == sendButton) {
        plugin->SendPatch();
    } else if (button == exportButton) {
        ExportPatch();
    } else if (button == importButton) {
        ImportPatch();
    }
}

void TorvoVirusTiEditor::comboBoxChanged(juce::ComboBox* box)
{
    const int index = box->getSelectedItemIndex();
    if (box == partCombo) {
        // A cleared selection (a part outside 0..15) leaves the part alone.
        if (index >= 0) {
            const juce::ScopedLock hold(plugin->lock);
            plugin->part.store(index);
        }
        Refresh();
        return;
    }
    if (box != inputCombo && box != outputCombo)
        return;
    // The port selectors never lose their selection once made; without one there is no name,
    // and an empty one would close the port.
    if (index < 0)
        return;
    const std::string name = Utf8(box->getItemText(index));
    if (box == inputCombo)
        plugin->SetInputPortName(name);
    else
        plugin->SetOutputPortName(name);
    Refresh();
}

void TorvoVirusTiEditor::timerCallback()
{
    VirusPatch copy;
    {
        const juce::ScopedLock hold(plugin->lock);
        copy = plugin->patch;
    }
    nameBox->setText(SingleByteText(copy.GetName()), false);
    for (size_t i = 0; i < knobs.size(); ++i)
        if (!knobs[i]->IsDragging())
            knobs[i]->SetValue(plugin->GetParameter(mappers[i]->index));
}
