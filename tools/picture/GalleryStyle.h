#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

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

/** The look the editors give their popup menus: the kit's body type, ivory
    on near-black, cyan highlight. */
struct EditorMenuLook : juce::LookAndFeel_V4
{
    EditorMenuLook();
    juce::Font getPopupMenuFont() override;
};

/** Draws a menu's items the way the framework's popup does, one below the
    other (submenus with their arrow), with the item of a non-zero id
    highlighted. Returns the
    rectangle of each item, separators included, in menu order. */
std::vector<juce::Rectangle<int>> drawMenu(juce::Graphics& g, juce::LookAndFeel& look, const juce::PopupMenu& menu,
                                           juce::Rectangle<int> area, int highlightedId);

/** The height drawMenu needs for a menu. */
int menuHeight(juce::LookAndFeel& look, const juce::PopupMenu& menu, int width);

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
