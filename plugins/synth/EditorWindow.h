// TorvoSpindra's editor: a fixed 515 x 480 panel of 46 parameter knobs in eleven painted
// sections and two groups, with captions, section titles and a version label. The window holds
// no parameter state: every knob talks to the plug-in and the host itself and keeps in step
// with its parameter by polling. Parameters 45 to 47 (the second filter and the balance) have
// no knob; only the host changes them.
//
// Made by SpindraPlugin::CreateEditor and owned by the framework's EditorWrapper. JUCE's
// message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "IPlugin.h"

class EditorWindow : public juce::Component {
public:
    static constexpr int kWidth = 515;
    static constexpr int kHeight = 480;
    static constexpr int kChildCount = 112;
    static constexpr int kSectionCount = 11;

    // `plugin` and `host` are not owned; every knob gets both.
    EditorWindow(HALCYR::IPlugin* plugin, HALCYR::IHost* host);
    // Deletes the children in the order they were made; the knobs' timers stop with them.
    ~EditorWindow() override;

    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    void paint(juce::Graphics& g) override;
    // Fixed bounds for every child and the sections' stripes; they do not depend on the size.
    void resized() override;

private:
    HALCYR::IPlugin* plugin;
    HALCYR::IHost* host;
    // In creation order, which is also the stacking order: where a caption's box overlaps the
    // knob above it, the later of the two lies on top and gets the mouse there.
    std::unique_ptr<juce::Component> children[kChildCount];
    // One band with notched ends across the bottom of each section's panel, in painting order.
    juce::Path stripes[kSectionCount];
};
