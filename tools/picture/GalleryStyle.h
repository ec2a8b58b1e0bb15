#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shared drawing of the gallery pages: the powder-coated sheet they sit on,
// recessed wells, captions, and the stand-in artwork when it is built in.
namespace rezazu::pictures
{
/** The embedded artwork of this name ("serviceSwitch_png"), null when the
    artwork is not part of the build or has no such image. */
juce::Image artwork(const char* resourceName);

/** A logo to show when the embedded one is missing: a drawn emblem shape. */
juce::Image fallbackLogo();

/** The powder-coated sheet with a title (UTF-8) engraved at its top left. */
void paintSheet(juce::Graphics& g, juce::Rectangle<int> bounds, const char* titleUtf8);

/** A recessed well with a caption engraved above it; returns the inside. */
juce::Rectangle<float> paintWell(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& caption);

/** Draws a menu's items the way the framework's popup does, one below the
    other, with one item highlighted. */
void drawMenu(juce::Graphics& g, juce::LookAndFeel& look, const juce::PopupMenu& menu, juce::Rectangle<int> area,
              int highlightedId);

/** A page component that paints itself with a function. */
class PaintedPage : public juce::Component
{
public:
    PaintedPage(int width, int height, std::function<void(juce::Graphics&, juce::Rectangle<int>)> painter);
    void paint(juce::Graphics& g) override;

private:
    std::function<void(juce::Graphics&, juce::Rectangle<int>)> painter;
};
} // namespace rezazu::pictures
