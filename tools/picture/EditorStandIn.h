#pragma once

#include "StandInProcessor.h"

#include <ui/Fonts.h>
#include <ui/Palette.h>
#include <ui/SignatureEmblem.h>
#include <ui/console/Selector.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// What a kit page needs of an editor before the editors exist: the surface
// artwork of one size, the header rail with its switches, emblem and title,
// photographed knobs, and a stand-in for the console selector. Gallery only:
// the editors draw all of this themselves.
namespace rezazu::pictures
{
/** Knobs drawn from the stand-in artwork around the centre of the knob box
    (diameter 0.72 of its smaller side), value boxes in the numeric face. */
class GalleryLook : public juce::LookAndFeel_V4
{
public:
    GalleryLook();
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                          float endAngle, juce::Slider& slider) override;
    juce::Font getLabelFont(juce::Label& label) override;
};

/** The console selector without a console link: a combo box in the
    selector's own look, showing "Not connected - select console". */
class SelectorStandIn : public juce::ComboBox
{
public:
    SelectorStandIn();
    ~SelectorStandIn() override;

private:
    rezazu::console::Selector::Look look;
};

/** A parameter tree with the BUS's parameters over a stand-in processor. */
struct BusParameterTree
{
    BusParameterTree();
    StandInProcessor processor;
    juce::AudioProcessorValueTreeState state;
};

/** An editor-sized page: surface, header rail and title. Subclasses add
    their kit components as children. */
class EditorStandIn : public juce::Component
{
public:
    /** surface: the artwork's name without the size and "_png"
        ("surfacemain", "surfacedetails", "surface", "optionsBay"). */
    EditorStandIn(bool isPre, int sizeIndex, const char* surface);
    ~EditorStandIn() override;

    void paint(juce::Graphics& g) override;

protected:
    /** Drawn between the surface and the header. */
    virtual void paintOverSurface(juce::Graphics&) {}

    float scale() const noexcept { return (float) getWidth() / 1056.0f; }
    juce::Rectangle<int> scaled(juce::Rectangle<int> reference) const;
    /** The pixel rectangle of header switch 0..4 (ALIVE .. HELP). */
    juce::Rectangle<int> headerSwitch(int index) const;
    /** A knob of this reference diameter around a reference centre. */
    void addKnob(juce::Slider& knob, const char* name, juce::Point<float> centre, float diameter, double position);

    const bool isPrePage;
    int litHeaderSwitch = -1;

private:
    GalleryLook look;
    juce::Image surfaceImage, headerImage;
    hardware::SignatureEmblem emblem{[] { return 0.0; }};
};
} // namespace rezazu::pictures
