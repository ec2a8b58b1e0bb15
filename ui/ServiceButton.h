#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rezazu
{
/** A small hardware "service" switch: the photographed push switch
    (switchImage, 99:51), a cyan state lamp at its left and an engraved ivory
    legend. Paints itself, independent of the look-and-feel; the disabled
    state is not drawn differently. Default-constructible so owners can keep
    fixed arrays of them. Message thread only. */
class VizeziServiceButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    ~VizeziServiceButton() override;

    /** The switch artwork (serviceSwitch_png); null draws no switch. */
    juce::Image switchImage;

    /** The switch box inside a button of this size: 99:51, as large as fits,
        centred. */
    static juce::Rectangle<float> switchBox(float width, float height) noexcept;

    /** Where the legend goes inside a switch box (whole pixels, never
        negative). */
    static juce::Rectangle<int> legendArea(juce::Rectangle<float> box) noexcept;

    /** Legends are squeezed horizontally down to this before shortening. */
    static constexpr float legendMinimumHorizontalScale = 0.85f;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};
} // namespace rezazu

namespace rezazu::hardware
{
/** The state lamp of a switch occupying rect: a cyan glow, core and highlight
    when on, a thin cyan ring when hovered, nothing when neither. offset
    nudges the lamp. Glow margin, corners and highlight inset are in the
    context's units and do not scale with the switch. */
void drawHeaderSwitchStateLamp(juce::Graphics& g, juce::Rectangle<float> rect, bool on, bool hover,
                               juce::Point<float> offset);
} // namespace rezazu::hardware
