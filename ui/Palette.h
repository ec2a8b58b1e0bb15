#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The eleven colours every drawing routine of the kit and of both editors
// takes its colours from. Drawing code derives variants (an alpha applied to
// the RGB part, a brightened copy) instead of adding literal colours.
namespace rezazu::hardware
{
inline const juce::Colour powderTop{0xff0b1d2bu};
inline const juce::Colour powderMiddle{0xff07131du};
inline const juce::Colour powderBottom{0xff030a10u};
inline const juce::Colour recess{0xff02070bu};
inline const juce::Colour metalDark{0xff171a1bu};
inline const juce::Colour metalLight{0xff55514au};
inline const juce::Colour ivory{0xffe8e4d9u};
inline const juce::Colour copper{0xffb87746u};
inline const juce::Colour amber{0xffeeb770u};
inline const juce::Colour cyan{0xff4aded8u};
inline const juce::Colour green{0xff8ee65bu};

/** The pop-up menus' colours of both editors and the kit: ivory on near
    black, the highlighted item cyan on a cyan tint. */
inline void setMenuColours(juce::LookAndFeel& look)
{
    look.setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff0c0e0eu));
    look.setColour(juce::PopupMenu::textColourId, ivory);
    look.setColour(juce::PopupMenu::highlightedBackgroundColourId, cyan.withAlpha((juce::uint8) 0x2e));
    look.setColour(juce::PopupMenu::highlightedTextColourId, cyan);
}
} // namespace rezazu::hardware
