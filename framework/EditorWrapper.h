// The JUCE component that carries a plug-in's editor inside the host's window. It owns the
// editor component (its only child), keeps the two the same size, and raises the host's frame
// when the user presses the mouse anywhere inside. JUCE's message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowLayer.h"

namespace HALCYR {

class EditorWrapper : public juce::Component {
public:
    ~EditorWrapper() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged(juce::Component* child) override;
    void broughtToFront() override;
};

// The host window that frames `start` (the editor's native window): climbs through the host's
// frames that hug it, stops below a clearly larger window, on a frame exactly two dialog
// borders wider than its content, or at an MDI client window. Null start: null.
WindowHandle FindWindowToRaise(IWindowLayer& windows, WindowHandle start);

// Brings FindWindowToRaise's answer to the top of its siblings; nothing for a null start.
void RaiseHostFrame(IWindowLayer& windows, WindowHandle start);

}  // namespace HALCYR
