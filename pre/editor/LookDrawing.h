#pragma once

// Helpers shared by the look-and-feel's drawing files (not part of its
// interface).
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace rezazu::pre::look
{
/** Draws an image stretched over a rectangle at an opacity (a null image
    draws nothing). */
void drawStretched(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float opacity = 1.0f);

/** Draws an image over a rectangle with clipping to the path's area. */
void drawClipped(juce::Graphics& g, const juce::Image& image, const juce::Path& clip, juce::Rectangle<float> area,
                 float opacity);

/** The reference rectangle of a slider the editor places, by name. */
std::optional<juce::Rectangle<float>> referenceBox(const juce::String& sliderName);

/** How a control sits in the editor: the editor scale (parent width / 1056)
    and the control's position in the editor. Without a parent the control
    is taken to sit at its reference place in an editor scaled to its own
    width (scale 1 at the origin for a name the editor does not place). */
struct EditorFrame
{
    float scale;
    juce::Point<float> origin;
};

EditorFrame frameOf(const juce::Component& control, std::optional<juce::Rectangle<float>> reference);

/** The frame of a slider, with its reference place looked up by name. */
EditorFrame frameOf(const juce::Component& control);

/** Index of a photographed knob: 0 INPUT, 1 OUTPUT, 2 HEADROOM, 3 TEXTURE, -1 other. */
int photographedKnobIndex(const juce::String& name) noexcept;

bool isUtilitySlider(const juce::String& name) noexcept;
} // namespace rezazu::pre::look
