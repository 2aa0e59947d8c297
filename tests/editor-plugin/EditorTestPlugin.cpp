/*
 * Joins two sides through atomics: the plug-in holds the knob values and the size requests, and an
 * open editor picks them up on its timer. A drag runs the other way, from the knob through the
 * listener into SetParameter and then on to the host. The counters sit at file level and not in
 * the plug-in object, so they outlast every editor and add up over all plug-in instances of one
 * loaded library; the parameter displays read them.
 */
#include "EditorTestPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ErrorBox.h"
#include "KnobComponent.h"

namespace {

// Per loaded library: every load of the test plug-in starts from zero.
std::atomic<int> ticks{0};
// This and runningTimers fall again as editors are destroyed; the other counters only rise.
std::atomic<int> liveEditors{0};
std::atomic<int> runningTimers{0};
std::atomic<int> editorsMade{0};
std::atomic<int> presses{0};
std::atomic<int> keys{0};

// Counts the presses that reach the knob itself.
struct CountingKnob : HALCYR::KnobComponent {
    using HALCYR::KnobComponent::KnobComponent;
    void mouseDown(const juce::MouseEvent& event) override
    {
        // Counted first, then handed on, so the knob still handles the press as it would without
        // the count.
        ++presses;
        HALCYR::KnobComponent::mouseDown(event);
    }
};

class Editor : public juce::Component, private juce::Timer, private HALCYR::KnobListener {
public:
    explicit Editor(EditorTestPlugin& p) : plugin(p)
    {
        ++liveEditors;
        ++editorsMade;
        setSize(EditorTestPlugin::editorWidth, EditorTestPlugin::editorHeight);
        addAndMakeVisible(panel);
        panel.setBounds(20, 20, 200, 120);
        panel.addAndMakeVisible(row);
        row.setBounds(10, 30, 180, 60);
        // Positions are relative to the parent: panel (20, 20), row (10, 30) and knob (10 + 50 *
        // i, 20) put knob 1 at (90, 70) in the editor.
        for (int i = 0; i < 3; ++i) {
            row.addAndMakeVisible(knobs[i]);
            knobs[i].setTopLeftPosition(10 + 50 * i, 20);
            knobs[i].SetValue(plugin.knobs[i].load());
        }
        // A press anywhere inside gives it the keyboard (the knobs want none themselves).
        setWantsKeyboardFocus(true);
        startTimer(100);
        ++runningTimers;
    }
    ~Editor() override
    {
        stopTimer();
        --runningTimers;
        --liveEditors;
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(30, 60, 90)); }
    // Returning true marks the key as used, so JUCE does not offer it to a parent component.
    bool keyPressed(const juce::KeyPress&) override
    {
        ++keys;
        return true;
    }

private:
    void timerCallback() override
    {
        ++ticks;
        // A knob under the mouse is left out, or the poll would set it from the stored value in
        // the middle of the drag.
        for (int i = 0; i < 3; ++i)
            if (!knobs[i].IsDragging())
                knobs[i].SetValue(plugin.knobs[i].load());
        // exchange(0) takes a request and clears it in one step, so it is applied once and one
        // that arrives later waits for the next tick. Zero means no request, and that side keeps
        // its present size.
        const int w = plugin.requestedWidth.exchange(0);
        const int h = plugin.requestedHeight.exchange(0);
        if (w > 0 || h > 0)
            setSize(w > 0 ? w : getWidth(), h > 0 ? h : getHeight());
    }
    void KnobValueChanged(HALCYR::KnobComponent* knob) override
    {
        for (int i = 0; i < 3; ++i)
            if (knob == &knobs[i]) {
                // Stored before the host is told, so a host that reads the parameter back during
                // the call gets the new value.
                plugin.SetParameter(i, knob->GetValue());
                plugin.host->Automate(i, knob->GetValue());
            }
    }

    EditorTestPlugin& plugin;
    juce::Component panel;
    juce::Component row;
    CountingKnob knobs[3] = {CountingKnob(this), CountingKnob(this), CountingKnob(this)};
};

HALCYR::IPlugin* CreateEditorTestPlugin(HALCYR::IHost* host) { return new EditorTestPlugin(host); }
// Initialised while the library loads, which registers the factory without anyone calling into
// this code.
const bool registered = HALCYR::RegisterPluginFactory(&CreateEditorTestPlugin);

}  // namespace

EditorTestPlugin::EditorTestPlugin(HALCYR::IHost* h) : host(h) {}

void EditorTestPlugin::Process(float** inputs, float** outputs, int frames)
{
    for (int c = 0; c < 2; ++c)
        std::memcpy(outputs[c], inputs[c], sizeof(float) * size_t(frames));
}

void EditorTestPlugin::GetEditorSize(int* width, int* height)
{
    *width = editorWidth;
    *height = editorHeight;
}

juce::Component* EditorTestPlugin::CreateEditor() { return new Editor(*this); }

void EditorTestPlugin::GetUniqueId(char id[4]) { std::memcpy(id, "TEdt", 4); }

std::string EditorTestPlugin::GetParameterName(int index)
{
    // In the order of the parameter indices; the index must lie in 0..11.
    static const char* const names[] = {"Knob A", "Knob B", "Knob C", "Ticks",   "Editors", "Timers",
                                        "Made",   "Width",  "Height", "Presses", "Keys",    "Box"};
    return names[index];
}

float EditorTestPlugin::GetParameter(int index) { return index < 3 ? knobs[index].load() : 0.0f; }

std::string EditorTestPlugin::GetParameterDisplay(int index)
{
    char text[32];
    switch (index) {
    case 3: return std::to_string(ticks.load());
    case 4: return std::to_string(liveEditors.load());
    case 5: return std::to_string(runningTimers.load());
    case 6: return std::to_string(editorsMade.load());
    case 9: return std::to_string(presses.load());
    case 10: return std::to_string(keys.load());
    case 7:
    case 8:
    case 11: return "";
    // Only the knobs, 0..2, are left here from the range 0..11.
    default:
        std::snprintf(text, sizeof(text), "%.4f", double(knobs[index].load()));
        return text;
    }
}

void EditorTestPlugin::SetParameter(int index, float value)
{
    // Sizes come in thousandths: 0.3 becomes 300 pixels, rounded because the float product may
    // fall just short of the whole number. The box is posted to the message thread, so this call
    // returns without waiting for it.
    if (index < 3)
        knobs[index].store(value);
    else if (index == 7)
        requestedWidth.store(int(std::lround(value * 1000.0f)));
    else if (index == 8)
        requestedHeight.store(int(std::lround(value * 1000.0f)));
    else if (index == 11 && value >= 0.5f)
        juce::MessageManager::callAsync([] { HALCYR::ShowErrorBox("A box for the tests."); });
}
