#include "KnobComponent.h"

#include <cmath>

namespace HALCYR {

namespace {
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
}  // namespace

KnobComponent::KnobComponent(KnobListener* l) : listener(l) { setBounds(0, 0, 14, 14); }

void KnobComponent::SetValue(float v)
{
    v = Clamp01(v);
    if (v != value) {
        value = v;
        repaint();
    }
}

void KnobComponent::mouseDown(const juce::MouseEvent& event)
{
    (void)event;
    dragStartValue = value;
    dragging = true;
}

void KnobComponent::mouseDrag(const juce::MouseEvent& event)
{
    const float v = Clamp01(dragStartValue - static_cast<float>(event.getDistanceFromDragStartY()) * 0.005f);
    if (v != value) {
        value = v;
        repaint();
    }
    if (listener != nullptr)
        listener->KnobValueChanged(this);
}

void KnobComponent::mouseUp(const juce::MouseEvent& event)
{
    (void)event;
    dragging = false;
}

void KnobComponent::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(128, 128, 128));
    g.fillEllipse(0.0f, 0.0f, 14.0f, 14.0f);
    g.setColour(juce::Colour(255, 255, 255));
    // 3 pi / 2 of sweep from 3 pi / 4 (lower left), clockwise as y points down.
    const float a = value * 4.712389f + 2.3561945f;
    // The end lies on a circle of radius 7 around (8, 8), one pixel right of and below the
    // disc's centre.
    g.drawLine(7.0f, 7.0f, (std::cos(a) + 1.0f) * 7.0f + 1.0f, (std::sin(a) + 1.0f) * 7.0f + 1.0f, 2.0f);
}

}  // namespace HALCYR
