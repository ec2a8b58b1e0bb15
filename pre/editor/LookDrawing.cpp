/*
 * Places images by transform and works out where a control sits in the editor, so that artwork
 * measured in reference units can be drawn in the control's own coordinates. Names drive the
 * lookups: a slider name gives a reference rectangle, which frameOf needs only when the control
 * has no parent. The drawing helpers do nothing for null images and for empty areas or paths.
 */
#include "LookDrawing.h"

#include "PreLayout.h"

namespace rezazu::pre::look
{
void drawStretched(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float opacity)
{
    if (!image.isValid() || area.isEmpty())
        return;
    // Scales first, then shifts: a 100-pixel image over an area 50 wide at x = 20 spans 20 to 70.
    // The opacity stays set on g afterwards.
    g.setOpacity(opacity);
    g.drawImageTransformed(image, juce::AffineTransform::scale(area.getWidth() / (float) image.getWidth(),
                                                               area.getHeight() / (float) image.getHeight())
                                      .translated(area.getX(), area.getY()));
}

void drawClipped(juce::Graphics& g, const juce::Image& image, const juce::Path& clip, juce::Rectangle<float> area,
                 float opacity)
{
    if (clip.isEmpty())
        return;
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(clip);
    drawStretched(g, image, area, opacity);
}

std::optional<juce::Rectangle<float>> referenceBox(const juce::String& sliderName)
{
    const int knob = photographedKnobIndex(sliderName);
    if (knob >= 0)
        return layout::knobs[(size_t) knob];
    if (sliderName == "MIX")
        return layout::mix;
    if (sliderName == "LOW CUT FREQUENCY")
        return layout::lowCutFrequency;
    return std::nullopt;
}

EditorFrame frameOf(const juce::Component& control, std::optional<juce::Rectangle<float>> reference)
{
    if (const auto* parent = control.getParentComponent())
        return {(float) parent->getWidth() / layout::referenceWidth, control.getPosition().toFloat()};
    if (!reference)
        return {1.0f, {}};
    const float scale = (float) control.getWidth() / reference->getWidth();
    return {scale, reference->getPosition() * scale};
}

EditorFrame frameOf(const juce::Component& control)
{
    return frameOf(control, referenceBox(control.getName()));
}

// The order must match layout::knobs and the knob image arrays, which are indexed with this
// result.
int photographedKnobIndex(const juce::String& name) noexcept
{
    if (name == "INPUT")
        return 0;
    if (name == "OUTPUT")
        return 1;
    if (name == "HEADROOM")
        return 2;
    if (name == "TEXTURE")
        return 3;
    return -1;
}

bool isUtilitySlider(const juce::String& name) noexcept
{
    return name == "MIX" || name == "LOW CUT FREQUENCY";
}
} // namespace rezazu::pre::look
