#pragma once

#include <juce_graphics/juce_graphics.h>

// The PRE editor's own small colour set, used by its painting, its
// look-and-feel and its badges beside the kit's palette (ivory and cyan have
// the palette's values).
namespace rezazu::pre::colours
{
inline const juce::Colour obsidian{0xff070909u};
inline const juce::Colour panel{0xff07131du};
inline const juce::Colour steel{0xff87939cu};
inline const juce::Colour ivory{0xffe8e4d9u};
inline const juce::Colour copper{0xffb87746u};
inline const juce::Colour amber{0xffeeb770u};
inline const juce::Colour cyan{0xff4aded8u};
inline const juce::Colour ledGreen{0xff8bf238u};
inline const juce::Colour driveRed{0xffc8322cu};
inline const juce::Colour textureOrange{0xfff07819u};
inline const juce::Colour capBlue{0xff07528bu};
} // namespace rezazu::pre::colours
