// A small rotary knob: 14 x 14 pixels, a value from 0 to 1 that a vertical drag changes (200
// pixels span the whole range, upwards increases). It tells its listener about every drag and
// nothing else; what the value means is the listener's business. JUCE's message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace HALCYR {

class KnobComponent;

// Never deleted through this interface.
class KnobListener {
public:
    // Every drag event of the knob, whether or not the value changed; read it with GetValue.
    virtual void KnobValueChanged(KnobComponent* knob) = 0;

protected:
    ~KnobListener() = default;
};

class KnobComponent : public juce::Component {
public:
    // `listener` is not owned, may be null, and outlives the knob. Bounds (0, 0, 14, 14); the
    // owner moves the knob into place.
    explicit KnobComponent(KnobListener* listener);

    float GetValue() const { return value; }
    // Clamped to 0..1; never notifies the listener, so a refresh from the plug-in cannot echo
    // back as a change by the user.
    void SetValue(float v);
    // True from mouse press to release: the owner skips refreshing a knob the user holds.
    bool IsDragging() const { return dragging; }

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

private:
    float value = 0.5f;
    float dragStartValue = 0.5f;
    bool dragging = false;
    KnobListener* listener;
};

}  // namespace HALCYR
