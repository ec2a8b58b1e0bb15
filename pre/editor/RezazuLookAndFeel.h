#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace rezazu::pre
{
/** The PRE editor's look-and-feel: every control of the editor in its
    hardware look, drawn from the embedded photographed artwork wherever it
    exists (knobs, slider caps and tracks, switch images, character badges,
    the value housing) and in vector form where it does not.

    It keeps no per-control state: what it draws follows from the component
    name of each control (for a button without a name, its text), so the
    editor's component names are part of its contract ("HEADER ...",
    "SIZE SELECTOR", "LOW CUT", "GAIN MATCH", "ECO QUALITY", "SLOPE",
    "CIRCUIT", "MIX LINK", "LOW CUT OFF"; sliders "INPUT", "OUTPUT",
    "HEADROOM", "TEXTURE", "MIX", "LOW CUT FREQUENCY"). Geometry that follows
    the editor's scale reads the width of the slider's parent (the editor,
    1056 reference units wide); a slider without a parent is drawn as if it
    sat at its place in an editor scaled to the slider's own width.

    The editor declares it as its nested type
    (`using RezazuLookAndFeel = rezazu::pre::RezazuLookAndFeel;`), creates one
    before its controls, sets it on itself and clears it in its destructor
    before the look goes.

    Message thread only. All artwork is decoded, keyed and generated once in
    the constructor; nothing changes after it. */
class RezazuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Where the artwork comes from: an image by its embedded name
        ("mixTrack_png"); a null image where there is none. */
    using ArtworkSource = std::function<juce::Image(const juce::String& name)>;

    /** Loads the artwork from `source`, or from the embedded images when it
        is empty. */
    explicit RezazuLookAndFeel(ArtworkSource source = {});
    ~RezazuLookAndFeel() override;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                              bool down) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawLabel(juce::Graphics&, juce::Label&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float proportion, float startAngle,
                          float endAngle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout(juce::Slider&) override;

    /** The track of a utility slider ("MIX", "LOW CUT FREQUENCY") in the
        slider's coordinates. */
    juce::Rectangle<float> utilityTrack(const juce::Slider& slider) const;

    /** One circuit character badge for a code in an area: the code's artwork
        when it is one of the eight and its image for the state is present,
        else the vector badge. Pressed moves it one unit down. */
    void drawCircuitCharacterBadge(juce::Graphics& g, const juce::String& code, juce::Rectangle<float> area,
                                   bool selected, bool highlighted, bool down) const;

    /** How much the vector badge is magnified in an area: 1 up to the
        reference badge area (74 x 60 units), then as much as fits. */
    static float badgeMagnification(juce::Rectangle<float> area) noexcept;

    /** A button's key: its component name, or its text when it has none. */
    static juce::String keyOf(const juce::Button& button);

    /** The font height of the INPUT and OUTPUT value text on its housing, for
        a label `labelWidth` pixels wide at editor scale `scale`: 16 x scale,
        shrunk to fit a text that is too wide, never below 11 x scale. */
    static float valueHousingFontHeight(const juce::String& text, float labelWidth, float scale);

    /** The knob ring with its green background keyed out (alpha from the
        green excess, spill removed, tone lifted); null for a null source. */
    static juce::Image keyKnobRing(const juce::Image& source);

    /** The 128 x 128 grain the vector knobs, switches and badges lay over
        their caps: seeded, so every look has the same grain. */
    static juce::Image makeGrainTexture();

    const juce::Image& getKnobRing() const noexcept { return knobRing; }
    const juce::Image& getGrainTexture() const noexcept { return grainTexture; }

private:
    using Pair = std::array<juce::Image, 2>; // off, on

    void drawHeaderSwitch(juce::Graphics&, juce::Button&, const juce::String& legend, bool on, bool hover) const;
    void drawGenericSwitch(juce::Graphics&, juce::Button&, const juce::String& key, bool highlighted, bool down) const;
    bool drawSizeArtwork(juce::Graphics&, juce::Button&) const;
    void drawVectorKnob(juce::Graphics&, juce::Rectangle<float> area, float angle, float startAngle, float endAngle,
                        const juce::String& name) const;
    void drawVectorBadge(juce::Graphics&, const juce::String& code, juce::Rectangle<float> area, bool selected,
                         bool highlighted) const;

    ArtworkSource artwork;

    juce::Image knobRing;
    std::array<juce::Image, 4> knobPointers; // INPUT, OUTPUT, HEADROOM, TEXTURE
    juce::Image grainTexture;
    std::array<juce::Image, 4> knobBodies; // fixed bodies, same order
    juce::Image lowCutSliderCap, mixSliderCap, lowCutTrack, mixTrack;
    juce::Image valueHousing;
    Pair lowCutPower, quality, sizeCompact, sizeStudio, sizeLarge, slope6, slope12, slopeBessel;
    std::array<juce::Image, 16> badgeArtwork; // eight off, then eight on, in code order

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RezazuLookAndFeel)
};
} // namespace rezazu::pre
