#pragma once

#include <ui/Fonts.h>

#include <juce_graphics/juce_graphics.h>

#include <array>

// What tells the eight circuit character badges apart: per code an outline
// shape, a badge and a plate colour, an ornament and the style of the
// engraved code. The look-and-feel's vector badge and the artwork generator's
// badge images are both drawn from these, so the two forms agree.
//
// Codes are matched exactly (case-sensitive); any other text gets the
// generic row: a rounded rectangle in 0xffc3a45d with level bars. Geometry is
// in the units of the graphics context. Stateless; any thread.
namespace rezazu::pre::badges
{
/** The character codes in the order of the "model" choice. */
inline constexpr std::array<const char*, 8> codes{"12", "TR", "GR", "P1", "73", "25", "RED", "4K"};

/** 0..7 for one of the eight codes, -1 for any other text. */
int codeIndex(const juce::String& code) noexcept;

/** The embedded artwork of a code index and state: "model12off_png" ... "model4kon_png". */
juce::String artworkName(int index, bool on);

struct Colours
{
    juce::Colour badge; ///< S: the badge body and its ornament
    juce::Colour plate; ///< U: the enamel plate inside the body
};

Colours coloursFor(const juce::String& code) noexcept;

/** The closed outline of a code's badge in an area. The fixed corner cuts
    never exceed half the area, so the outline stays inside it; an empty
    area gives an empty path. */
juce::Path outline(const juce::String& code, juce::Rectangle<float> area);

struct TextStyle
{
    ui::TextRole role;
    float height;
    float kerning;   ///< extra kerning factor
    float bottomCut; ///< units cut from the bottom of the plate for the text
};

TextStyle textStyle(const juce::String& code) noexcept;

/** Ornaments of the codes "12" and "TR" lie under the code, the others over it. */
enum class Layer
{
    underText,
    overText
};

/** Draws a code's ornament of one layer on the plate rectangle in the badge
    colour S (brighter for some codes when selected). */
void drawOrnament(juce::Graphics& g, const juce::String& code, juce::Colour badge, bool selected,
                  juce::Rectangle<float> plate, Layer layer);
} // namespace rezazu::pre::badges
