/*
 * Paints the label's text as lit dots, going through an image so that the ellipses are drawn only
 * when the picture has to change. paint() builds a key from the inputs drawDots() uses; on a
 * mismatch it redraws the image at physical resolution, otherwise it just copies it. drawDots()
 * gets the pitch from dotPitch() and derives the dot sizes and spacing from it, so the whole
 * picture scales with that one number.
 */
#include "ConsoleMatrixLabel.h"

#include "ui/MatrixFont.h"

#include <algorithm>

namespace rezazu::console
{
namespace
{
const MatrixGlyph blankGlyph{};

/** The glyph of a character of the text; checked on the full code point, so
    that no character outside "-" to "Z" can alias one inside it. */
const MatrixGlyph& glyphOf(juce::juce_wchar c) noexcept
{
    // Comparing before the cast matters: U+0141 cut to 8 bits would be 0x41, the code of "A".
    if (c < (juce::juce_wchar) matrixFirstChar || c > (juce::juce_wchar) matrixLastChar)
        return blankGlyph;
    return matrixGlyph(static_cast<char>(c));
}

juce::uint8 lighten(juce::uint8 v) noexcept
{
    return static_cast<juce::uint8>(255.0 - (255.0 - (double) v) * 0.78125);
}
} // namespace

ConsoleMatrixLabel::~ConsoleMatrixLabel() = default;

float ConsoleMatrixLabel::dotPitch(float width, float height, int characters) noexcept
{
    // A glyph is 5 dots wide plus a gap of 1, with no gap after the last; max() covers an empty
    // text, where 6n - 1 is -1. For 360 x 16 and 20 characters the candidates are 2, 1.6 and 3.03,
    // so 1.6 wins.
    const int cells = std::max(1, 6 * characters - 1);
    return std::min({height / 8.0f, 1.6f * width / 360.0f, width / (float) cells});
}

juce::Colour ConsoleMatrixLabel::litColour(juce::Colour text) noexcept
{
    return juce::Colour(lighten(text.getRed()), lighten(text.getGreen()), lighten(text.getBlue()), (juce::uint8) 0xf0);
}

void ConsoleMatrixLabel::paint(juce::Graphics& g)
{
    const auto text = getText().toUpperCase();
    if (text.isEmpty() || getWidth() <= 0 || getHeight() <= 0)
        return;

    const float scale = std::max(0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Whatever changes the picture has to be part of this key, or a stale image stays on screen.
    const auto key = text + "|" + juce::String(getWidth()) + "x" + juce::String(getHeight()) + "|" +
                     juce::String::toHexString((int) findColour(juce::Label::textColourId).getARGB()) + "|" +
                     juce::String(getJustificationType().getFlags()) + "|" + juce::String(scale);
    if (key != cacheKey || !cache.isValid())
    {
        cache = juce::Image(juce::Image::ARGB, std::max(1, juce::roundToInt((float) getWidth() * scale)),
                            std::max(1, juce::roundToInt((float) getHeight() * scale)), true);
        juce::Graphics cg(cache);
        cg.addTransform(juce::AffineTransform::scale(scale));
        drawDots(cg, text);
        cacheKey = key;
    }
    g.drawImageTransformed(cache, juce::AffineTransform::scale(1.0f / scale));
}

void ConsoleMatrixLabel::drawDots(juce::Graphics& g, const juce::String& text)
{
    const int n = text.length();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float p = dotPitch(w, h, n);
    if (!(p > 0.0f))
        return;

    const float textWidth = p * (float) (6 * n - 1);
    const auto justification = getJustificationType();
    float x0 = 0.0f;
    if (justification.testFlags(juce::Justification::right))
        x0 = w - textWidth;
    else if (justification.testFlags(juce::Justification::horizontallyCentred))
        x0 = (w - textWidth) / 2.0f;
    const float y0 = (h - 7.0f * p) / 2.0f;
    const float d = 0.65f * p;
    const auto colour = findColour(juce::Label::textColourId);

    g.setColour(colour.withAlpha((juce::uint8) 0x0e));
    for (int k = 0; (float) k * p < w; ++k)
        for (int r = 0; r < matrixGlyphHeight; ++r)
            g.fillEllipse((float) k * p, y0 + (float) r * p, d, d);

    const auto halo = colour.withAlpha((juce::uint8) 0x21);
    const auto core = litColour(colour);
    for (int j = 0; j < n; ++j)
    {
        const auto& glyph = glyphOf(text[j]);
        for (int r = 0; r < matrixGlyphHeight; ++r)
            for (int c = 0; c < matrixGlyphWidth; ++c)
            {
                if (!matrixDot(glyph, r, c))
                    continue;
                const float x = x0 + (float) (6 * j + c) * p, y = y0 + (float) r * p;
                g.setColour(halo);
                // The halo is 1.05 p wide around the same centre. It reaches 0.2 p past the core
                // while the gap between cores is 0.35 p, so it does not tint a neighbour's core.
                g.fillEllipse(x - 0.2f * p, y - 0.2f * p, d + 0.4f * p, d + 0.4f * p);
                g.setColour(core);
                g.fillEllipse(x, y, d, d);
            }
    }
}
} // namespace rezazu::console
