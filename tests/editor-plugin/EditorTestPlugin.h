// A plug-in for the editor tests, not a deliverable: an editor of three knobs two components
// deep, a 100 ms timer, and its inner life reported through parameter displays, the only way a
// host sees into a plug-in. Parameters:
//   0..2  the knobs' values (a drag writes them and tells the host)
//   3     "Ticks": timer ticks of all its editors so far
//   4     "Editors": editor components alive now
//   5     "Timers": editor timers running now
//   6     "Made": editor components made so far
//   7, 8  "Width", "Height": set to n / 1000 to make the open editor resize itself to n pixels
//   9     "Presses": mouse presses on the knobs
//   10    "Keys": key presses that reached the editor
//   11    "Box": set to 1 to have the framework's error box shown from a handler on JUCE's
//         message thread, as an editor's button shows one
#pragma once

#include <atomic>

#include "IPlugin.h"

class EditorTestPlugin : public HALCYR::IPlugin {
public:
    explicit EditorTestPlugin(HALCYR::IHost* host);

    void SetSampleRate(float) override {}
    void Process(float** inputs, float** outputs, int frames) override;
    void SetTempo(float) override {}
    void NoteOn(int, int, int) override {}
    void NoteOff(int, int, int) override {}
    std::string GetName() override { return "TorvoEditorTest"; }
    std::string GetVendor() override { return "Torvo"; }
    void GetEditorSize(int* width, int* height) override;
    juce::Component* CreateEditor() override;
    bool HasEditor() override { return true; }
    void GetUniqueId(char id[4]) override;
    int GetNumParameters() override { return 12; }
    std::string GetParameterName(int index) override;
    float GetParameter(int index) override;
    std::string GetParameterDisplay(int index) override;
    void SetParameter(int index, float value) override;

    static constexpr int editorWidth = 240;
    static constexpr int editorHeight = 160;

    HALCYR::IHost* host;
    std::atomic<float> knobs[3] = {{0.5f}, {0.5f}, {0.5f}};
    std::atomic<int> requestedWidth{0};
    std::atomic<int> requestedHeight{0};
};
