#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rezazu::ui
{
/** What a piece of text is for; each role has its own typeface. */
enum class TextRole
{
    legend = 0,  ///< engraved legends, scoreboard captions, badge codes (condensed)
    body = 1,    ///< button, menu, help and panel text
    numeric = 2, ///< numeric readouts (monospaced)
};

/** The font for a text role at this height (passed through unchanged: callers
    scale it to the interface size), bold or plain. Any role value other than
    legend and numeric gives the body face. Every role resolves to a typeface
    embedded in the product, so text draws on machines without fonts.
    Builds a new font on each call; the typefaces themselves are made once.
    Message thread (or any one thread at a time). */
juce::Font font(TextRole role, float height, bool bold);

/** The embedded typeface of a role and weight (never null). */
juce::Typeface::Ptr typeface(TextRole role, bool bold);

/** The family name of a role's embedded typeface ("Bebas Neue",
    "Roboto", "JetBrains Mono"). */
juce::String familyName(TextRole role);

/** Makes a look-and-feel draw its default sans-serif text (popup menus,
    alert windows, tooltips) with the body typeface. */
void useKitTypefaces(juce::LookAndFeel& lookAndFeel);
} // namespace rezazu::ui
