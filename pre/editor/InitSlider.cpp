/*
 * Filters mouse events ahead of the base slider: each override settles its special case and
 * returns early, and otherwise hands the call to juce::Slider.
 */
#include "InitSlider.h"

namespace rezazu
{
InitSlider::~InitSlider() = default;

void InitSlider::mouseDoubleClick(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    if (onInit)
    {
        onInit();
        return;
    }
    juce::Slider::mouseDoubleClick(event);
}

PageKnob::~PageKnob() = default;

bool PageKnob::hitTest(int x, int y)
{
    if (!hitExclusion.isEmpty() && hitExclusion.contains(x, y))
        return false;
    return juce::Slider::hitTest(x, y);
}
} // namespace rezazu
