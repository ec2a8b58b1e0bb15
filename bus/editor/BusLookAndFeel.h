#pragma once

#include "PluginEditor.h"
#include "ScaledImages.h"

/** The BUS editor's hardware look. The five main knobs and the four tone
    knobs of the options page are photographed knob images turned about the
    knob centres of the surface artwork, their values sit in a value-housing
    window, and the main page's buttons draw only lamps, bars and legends,
    since the switch caps are part of the surface. Decisions are made by
    component names ("BUS DRIVE", "CHARACTER", "HEADER ...", ...) and the
    properties "rezazuKnobHeight" (knobs) and "matchLamp" (LEVEL MATCH).

    Loads its three images once when built. Message thread only. */
class DuzavuRevAudioProcessorEditor::BusLookAndFeel : public juce::LookAndFeel_V4
{
public:
    BusLookAndFeel();
    ~BusLookAndFeel() override;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& colour, bool highlighted,
                              bool down) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
    void drawLabel(juce::Graphics& g, juce::Label& label) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float startAngle,
                          float endAngle, juce::Slider& slider) override;
    juce::Label* createSliderTextBox(juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout(juce::Slider& slider) override;

    /** Lamps, bars and legends of a button, by its component name. */
    void drawState(juce::Graphics& g, juce::Button& button, bool on, bool highlighted, bool down);

    /** The knob centre index of a slider name: 0 BUS DRIVE .. 3 GLUE, 4 any other. */
    static int knobIndex(const juce::String& name) noexcept;
    /** CONSOLE LOAD, IRON and GLUE are small knobs. */
    static bool isSmallKnob(const juce::String& name) noexcept;
    /** The four tone knobs of the options page, drawn about their box centre. */
    static bool isOptionsKnob(const juce::String& name) noexcept;
    /** The legend of a header switch: its name after the first "HEADER ". */
    static juce::String headerLegend(const juce::String& name);
    /** The legend box of a header-style switch of this size. */
    static juce::Rectangle<int> legendBox(float w, float h) noexcept;

    const juce::Image& getKnobFixedImage() const noexcept { return knobFixedImage; }
    const juce::Image& getValueHousingImage() const noexcept { return valueHousingImage; }

    static const juce::Identifier knobHeightProperty; ///< "rezazuKnobHeight"
    static const juce::Identifier matchLampProperty;  ///< "matchLamp"

private:
    /** The knob images resampled to one diameter in device pixels; the
        pointer cut to where it has ink (it turns, so only its ink is drawn
        through a rotation). */
    struct KnobArt
    {
        int diameter = 0;
        juce::Image body, pointer;
        juce::Point<int> pointerOffset;
    };
    const KnobArt& knobArt(int diameter);

    juce::Image knobFixedImage, knobPointerImage, valueHousingImage, switchImage;
    rezazu::bus::ScaledImages scaled;
    std::vector<KnobArt> knobs;
};
