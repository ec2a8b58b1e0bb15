#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rezazu::console
{
/** A label that shows its text in upper case as a 5 x 7 dot matrix (the
    kit's matrixFont) over a faint grid of unlit dots that spans the whole
    label: the console strip's status line. Text longer than the label is
    drawn at a smaller pitch so that it always fits the width; characters
    without a glyph leave their cell dark.

    Thread contract: message thread, like every component. */
class ConsoleMatrixLabel : public juce::Label
{
public:
    using juce::Label::Label;
    ~ConsoleMatrixLabel() override;

    void paint(juce::Graphics& g) override;

    /** The dot pitch for n characters in a w x h label: the smallest of h / 8,
        1.6 w / 360 and w / (6n - 1). */
    static float dotPitch(float width, float height, int characters) noexcept;

    /** The lightened core colour of a lit dot: each component v becomes
        255 - (255 - v) x 0.78125, with alpha 0xf0. */
    static juce::Colour litColour(juce::Colour text) noexcept;

private:
    /** Draws the dots (a few hundred small ellipses). */
    void drawDots(juce::Graphics& g, const juce::String& text);

    // The dots drawn once per text, size, colour, justification and display
    // scale: the editors repaint on every timer tick, the text rarely changes.
    juce::Image cache;
    juce::String cacheKey;
};
} // namespace rezazu::console
