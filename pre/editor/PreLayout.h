#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where the PRE editor places its controls, in the 1056 x 510 reference space
// that every interface size scales (each value multiplied by
// min(width / 1056, height / 510) and rounded on its own, halves to even).
namespace rezazu::pre::layout
{
inline constexpr float referenceWidth = 1056.0f;
inline constexpr float referenceHeight = 510.0f;

using Box = juce::Rectangle<float>;

// Knobs, in knob order: INPUT, OUTPUT (main page), HEADROOM, TEXTURE (details page).
inline const std::array<Box, 4> knobs{
    {{46, 187, 161, 212}, {848, 187, 161, 212}, {163, 112, 178, 244}, {715, 112, 178, 244}}};

// The eight character badges in "model" order: two rows of four.
inline const std::array<Box, 8> badges{{{333, 194.5f, 78, 64},
                                        {437, 194.5f, 78, 64},
                                        {541, 194.5f, 78, 64},
                                        {645, 194.5f, 78, 64},
                                        {333, 277.5f, 78, 64},
                                        {437, 277.5f, 78, 64},
                                        {541, 277.5f, 78, 64},
                                        {645, 277.5f, 78, 64}}};

inline const Box lowCutPower{90, 434, 33, 35};
inline const Box lowCutFrequency{136, 411, 185, 70};
// The third slope button is one unit narrower than the other two.
inline const std::array<Box, 3> slopes{{{313, 434, 36, 35}, {347, 434, 36, 35}, {381, 434, 35, 35}}};
inline const Box gainMatch{463, 429, 130, 45};
inline const Box mix{633, 411, 345, 70};
inline const Box consoleStatus{812, 385, 187, 24};
} // namespace rezazu::pre::layout

// Knob centres in the reference space, around which the look-and-feel draws
// the photographed knobs: the main page's INPUT and OUTPUT, the details
// page's HEADROOM and TEXTURE.
namespace rezazu::rotaryGeometry
{
inline constexpr std::array<juce::Point<float>, 2> pre{{{126.5000f, 267.4988f}, {928.4999f, 267.4988f}}};
inline constexpr std::array<juce::Point<float>, 2> options{{{251.8837f, 229.2139f}, {804.1163f, 229.2139f}}};
} // namespace rezazu::rotaryGeometry
