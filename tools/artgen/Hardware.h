// Hardware parts the artwork is built from, drawn in design units: colours,
// fonts, legends, screws, bezels, lenses and switch bodies.
#pragma once

#include "Canvas.h"

namespace artgen
{
namespace colours
{
// The interface kit's palette.
inline const juce::Colour powderTop{0xff0b1d2b}, powderMiddle{0xff07131d}, powderBottom{0xff030a10}, recess{0xff02070b},
    metalDark{0xff171a1b}, metalLight{0xff55514a}, ivory{0xffe8e4d9}, copper{0xffb87746}, amber{0xffeeb770},
    cyan{0xff4aded8}, green{0xff8ee65b};
// The PRE editor's own colours.
inline const juce::Colour obsidian{0xff070909}, steel{0xff87939c}, ledGreen{0xff8bf238}, driveRed{0xffc8322c},
    textureOrange{0xfff07819}, capBlue{0xff07528b};
} // namespace colours

/** The typefaces the artwork's legends use, loaded from fixed font files. */
struct Fonts
{
    juce::Typeface::Ptr condensedBold, condensedRegular, bold, medium;

    /** Loads the four faces from the font folder; false when one is missing. */
    bool load(const juce::File& fontFolder);
};

const Fonts& fonts();
void setFonts(const Fonts&);

juce::Font font(const juce::Typeface::Ptr& face, float height, float kerning = 0.0f);

/** The outline of `text` fitted in `area` (one line, squeezed down to
    `minScale` before shrinking). */
juce::Path textPath(const juce::String& text, const juce::Font& f, juce::Rectangle<float> area,
                    juce::Justification just = juce::Justification::centred, float minScale = 0.8f);

/** A silk-screened legend: paint in `colour` with a faint dark edge below. */
void legend(Canvas& c, const juce::String& text, const juce::Font& f, juce::Rectangle<float> area,
            juce::Colour colour = colours::ivory, juce::Justification just = juce::Justification::centred);

/** An engraved legend: a cut filled with paint, a lit lower lip and a shaded upper lip. */
void engrave(Canvas& c, const juce::String& text, const juce::Font& f, juce::Rectangle<float> area,
             juce::Colour paint = colours::ivory, juce::Justification just = juce::Justification::centred);

/** A cross-head panel screw of radius r at (x, y), slot turned by `turn` radians. */
void screw(Canvas& c, float x, float y, float r, float turn);

/** A sunken bezel around `area`: dark inner lip at the top, lit lip at the bottom. */
void sunkenBevel(Canvas& c, const juce::Path& area, float depth);

/** A raised edge: lit at the top left, shaded at the bottom right. */
void raisedBevel(Canvas& c, const juce::Path& area, float depth);

/** A brushed metal plate with a raised edge and `grain` seed. */
void brushedPlate(Canvas& c, const juce::Path& area, Rgb base, float depth, std::uint32_t seed);

/** A recessed window of black glass (display, meter), with its bezel. */
void glassWindow(Canvas& c, juce::Rectangle<float> area, float corner, float bezel);

/** Powder coat over the whole canvas, graded from top to bottom. */
void powderBackground(Canvas& c, std::uint32_t seed);

/** Where the kit's lamp sits on a switch box, as fractions of the box. */
inline const juce::Rectangle<float> kitLamp{0.2163f, 0.4475f, 0.0575f, 0.112f};

/** The body of a push switch as on the service switch: bezel, cap, a lamp
    lens at `lamp` (fractions of the box; empty for none), and a blank legend field. */
void pushSwitch(Canvas& c, juce::Rectangle<float> box, std::uint32_t seed, juce::Rectangle<float> lamp = kitLamp);

/** A scale of ticks around a knob centre over the 270-degree arc. */
void knobScale(Canvas& c, juce::Point<float> centre, float inner, float outer, int ticks, bool numbers,
               float numberSize);

/** A sunken well for a knob of radius r. */
void knobWell(Canvas& c, juce::Point<float> centre, float r);

/** Rounded rectangle path helper. */
juce::Path rounded(juce::Rectangle<float> r, float corner);
juce::Path ellipse(juce::Point<float> centre, float radius);
} // namespace artgen
