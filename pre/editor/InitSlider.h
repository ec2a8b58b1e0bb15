#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace rezazu
{
/** A slider whose double-click restores an initial state of the owner's
    choosing (the PRE's low-cut frequency: low cut off, 50 Hz). While it is
    enabled and onInit is set, a double-click calls onInit and nothing else;
    without onInit the framework's own double-click behaviour applies; a
    disabled slider ignores it. Message thread only. */
class InitSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;
    ~InitSlider() override;

    std::function<void()> onInit;

    void mouseDoubleClick(const juce::MouseEvent& event) override;
};

/** A rotary knob whose hit area leaves out one rectangle (in its own
    coordinates), so that a control of an overlay below it in the z-order
    stays reachable there: the details page's CLOSE button lies inside the
    TEXTURE knob's bounds. Clicks in the left-out rectangle fall through to
    whatever lies below. Message thread only. */
class PageKnob : public juce::Slider
{
public:
    using juce::Slider::Slider;
    ~PageKnob() override;

    /** The rectangle to leave out, in the knob's coordinates (empty: none). */
    void setHitExclusion(juce::Rectangle<int> area) { hitExclusion = area; }
    juce::Rectangle<int> getHitExclusion() const noexcept { return hitExclusion; }

    bool hitTest(int x, int y) override;

private:
    juce::Rectangle<int> hitExclusion;
};
} // namespace rezazu
