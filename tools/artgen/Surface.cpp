/*
 * Builds the panel parts by scaling reference rectangles by k to editor pixels and handing them to
 * the shared drawing primitives. Parts paint straight onto the canvas, so the order of calls is
 * the stacking order: chassis first, then plates, then trays, wells and text. Fills and lines
 * drawn here directly sit inside a Canvas::InUnits scope.
 */
#include "Surface.h"

#include "Materials.h"

namespace artgen
{
// The density is also the canvas scale, so drawing code works in editor pixels at any density: a
// width of 1056 at density 2 gives 2112 image pixels.
Canvas surfaceCanvas(int sizeIndex, int density)
{
    const auto& size = layout::sizes[(size_t) sizeIndex];
    return Canvas(size.width * density, size.height * density, (float) density);
}

void chassis(Surface& s, std::uint32_t seed)
{
    powderBackground(s.c, seed);
    const float w = (float) s.c.width() / s.c.s, h = (float) s.c.height() / s.c.s;
    // A faint machined edge round the panel.
    {
        Canvas::InUnits u(s.c);
        s.c.g.setColour(juce::Colours::white.withAlpha(0.06f));
        s.c.g.drawRect(juce::Rectangle<float>(0, 0, w, h).reduced(1.5f * s.k), 1.0f * s.k);
        s.c.g.setColour(juce::Colours::black.withAlpha(0.6f));
        s.c.g.drawRect(juce::Rectangle<float>(0, 0, w, h), 1.2f * s.k);
    }
    // The turn of each screw comes from its reference position, so the four differ but stay the
    // same at each interface size.
    for (float y : {100.0f, 492.0f})
        for (float x : {11.0f, 1045.0f})
            screw(s.c, x * s.k, y * s.k, 4.6f * s.k, (x + y) * 0.37f);
}

void productName(Surface& s, juce::Rectangle<float> area, const juce::String& name, const juce::String& line)
{
    const auto a = area * s.k;
    const float h = a.getHeight();
    engrave(s.c, name, font(fonts().condensedBold, h * 0.62f, 0.2f), a.withHeight(h * 0.64f),
            colours::ivory.withAlpha(0.9f));
    engrave(s.c, line, font(fonts().condensedRegular, h * 0.27f, 0.32f), a.withTrimmedTop(h * 0.64f),
            colours::ivory.withAlpha(0.62f));
}

void faceplate(Surface& s, juce::Rectangle<float> area, std::uint32_t seed)
{
    const auto a = area * s.k;
    brushedPlate(s.c, rounded(a, 5.0f * s.k), {0.205f, 0.21f, 0.215f}, 0.028f, seed);
}

void tray(Surface& s, juce::Rectangle<float> area, float corner)
{
    const auto a = area * s.k;
    const auto p = rounded(a, corner * s.k);
    const float px = s.c.s;
    s.c.shade(p, [&](int x, int y) { return powderCoat(Rgb::of(colours::recess) + 0.012f, x, y, px, 909); });
    sunkenBevel(s.c, p, 2.2f * s.k);
}

// Unlike the other parts, centre and r arrive already in editor pixels; only the margins are
// scaled here. Scaling them again would misplace the well.
void knobSeat(Surface& s, juce::Point<float> centre, float r, bool numbers)
{
    knobWell(s.c, centre, r + 2.8f * s.k);
    knobScale(s.c, centre, r + 5.5f * s.k, r + 10.5f * s.k, numbers ? 20 : 10, numbers, 8.5f * s.k);
}

void sliderSlot(Surface& s, juce::Rectangle<float> track, const juce::String& low, const juce::String& high)
{
    const auto t = track * s.k;
    // The slot is 8 units high on the track's centre line whatever the track height, and the
    // radius of 4 rounds its ends fully.
    const auto slot = rounded({t.getX(), t.getCentreY() - 4.0f * s.k, t.getWidth(), 8.0f * s.k}, 4.0f * s.k);
    {
        Canvas::InUnits u(s.c);
        s.c.g.setColour(juce::Colour(0xff020405));
        s.c.g.fillPath(slot);
    }
    sunkenBevel(s.c, slot, 1.6f * s.k);
    {
        Canvas::InUnits u(s.c);
        // Eleven ticks; those at 0, 5 and 10 are longer and brighter.
        for (int i = 0; i <= 10; ++i)
        {
            const float x = t.getX() + t.getWidth() * (float) i / 10.0f;
            const float len = (i % 5 == 0 ? 4.0f : 2.5f) * s.k;
            s.c.g.setColour(colours::ivory.withAlpha(i % 5 == 0 ? 0.8f : 0.55f));
            s.c.g.drawLine(x, t.getY() - 1.5f * s.k - len, x, t.getY() - 1.5f * s.k, 0.8f * s.k);
        }
    }
    // Uses track, not t, because caption applies k itself.
    const float y = track.getBottom() + 6.0f;
    caption(s, low, {track.getX() - 22.0f, y, 44.0f, 12.0f}, 9.0f);
    caption(s, high, {track.getRight() - 22.0f, y, 44.0f, 12.0f}, 9.0f);
}

void valueWindow(Surface& s, juce::Rectangle<float> area)
{
    glassWindow(s.c, area * s.k, 2.5f * s.k, 1.6f * s.k);
}

void caption(Surface& s, const juce::String& text, juce::Rectangle<float> area, float size, juce::Colour colour)
{
    legend(s.c, text, font(fonts().condensedBold, size * s.k, 0.12f), area * s.k, colour);
}
} // namespace artgen
