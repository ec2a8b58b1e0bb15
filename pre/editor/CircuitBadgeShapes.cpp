/*
 * Supplies the geometry, colours, text settings and ornaments of the circuit badges. A code is
 * first looked up as an index, and that index selects the entry in each table and switch, so all
 * of them must keep the same order as the codes. Unknown text gets index -1 and falls back to
 * neutral colours, a rounded outline and level bars. Outlines scale with the area, while the
 * ornaments use fixed offsets from the plate's edges and centre, so the caller clips and magnifies
 * them.
 */
#include "CircuitBadgeShapes.h"

#include "PreColours.h"

#include <algorithm>
#include <vector>

namespace rezazu::pre::badges
{
namespace
{
// The first colour tints the metal body, the plate's rim and the ornaments; the second is the
// plate's enamel. Entries are found by code index, so reordering them would give codes each
// other's colours.
const std::array<Colours, 8> colourTable{{
    {juce::Colour(0xffb74b41u), juce::Colour(0xff292c2du)}, // 12
    {juce::Colour(0xffc47d48u), juce::Colour(0xff292c2du)}, // TR
    {juce::Colour(0xff75a6b7u), juce::Colour(0xff17303bu)}, // GR
    {juce::Colour(0xff70a5b1u), juce::Colour(0xff24343au)}, // P1
    {juce::Colour(0xffb9b2a6u), juce::Colour(0xff292c2du)}, // 73
    {juce::Colour(0xffc3a45du), juce::Colour(0xff352f1eu)}, // 25
    {juce::Colour(0xffc25258u), juce::Colour(0xff3a2023u)}, // RED
    {juce::Colour(0xff7eb4bdu), juce::Colour(0xff203237u)}, // 4K
}};
const Colours otherColours{juce::Colour(0xffc3a45du), juce::Colour(0xff292c2du)};

// Lower-case parts of the artwork resource names, in code order.
const std::array<const char*, 8> artworkStems{"12", "tr", "gr", "p1", "73", "25", "red", "4k"};

void strokeRounded(juce::Graphics& g, const juce::Path& p, float thickness)
{
    g.strokePath(p, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

/** Six short level bars, three each side of the plate's middle. */
void levelBars(juce::Graphics& g, juce::Colour badge, juce::Rectangle<float> plate)
{
    const float x = plate.getX(), r = plate.getRight(), cy = plate.getCentreY();
    g.setColour(badge.withAlpha((juce::uint8) 0xc7));
    // Each pair is a vertical offset from the middle and the distance from the plate's edge at
    // which the bar ends. All bars start 4 units in, so they are 7, 8.5 and 10 units long from top
    // to bottom, mirrored on the right.
    const std::array<std::pair<float, float>, 3> bars{{{-5.0f, 11.0f}, {0.0f, 12.5f}, {5.0f, 14.0f}}};
    for (const auto& [dy, length] : bars)
    {
        g.drawLine(x + 4.0f, cy + dy, x + length, cy + dy, 1.0f);
        g.drawLine(r - 4.0f, cy + dy, r - length, cy + dy, 1.0f);
    }
}
} // namespace

// The comparison is exact and case-sensitive, so "tr" is not found and gives -1.
int codeIndex(const juce::String& code) noexcept
{
    for (int i = 0; i < (int) codes.size(); ++i)
        if (code == codes[(size_t) i])
            return i;
    return -1;
}

juce::String artworkName(int index, bool on)
{
    // An index of -1 from codeIndex() gives an empty name. Index 0 with on set gives
    // "model12on_png", and index 6 without it "modelredoff_png".
    if (index < 0 || index >= (int) codes.size())
        return {};
    return juce::String("model") + artworkStems[(size_t) index] + (on ? "on" : "off") + "_png";
}

Colours coloursFor(const juce::String& code) noexcept
{
    const int index = codeIndex(code);
    return index >= 0 ? colourTable[(size_t) index] : otherColours;
}

juce::Path outline(const juce::String& code, juce::Rectangle<float> area)
{
    juce::Path p;
    // An empty area gives an empty path, which the badge drawing tests to stop early when there is
    // no room for a body or plate.
    if (area.isEmpty())
        return p;
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float r = area.getRight(), b = area.getBottom();
    // Fixed cuts in units, limited to half the area so the corners never cross.
    const auto cx = [w](float units) { return std::min(units, w / 2.0f); };
    // With a height of 60 a cut of 7 stays 7; with a height of 10 it becomes 5, and opposite cuts
    // meet in the middle.
    const auto cy = [h](float units) { return std::min(units, h / 2.0f); };

    // Corners are listed in drawing order around the shape, since they are joined by straight
    // lines in sequence. Parts given as a fraction of w or h keep their proportion at any size.
    std::vector<juce::Point<float>> corners;
    if (code == "12")
        corners = {{x + 0.19f * w, y}, {r - 0.19f * w, y}, {r - cx(2), y + 0.27f * h},
                   {r - cx(4), b},     {x + cx(4), b},     {x + cx(2), y + 0.27f * h}};
    else if (code == "TR")
        corners = {{x + cx(7), y}, {r - cx(3), y}, {r, y + 0.5f * h},
                   {r - cx(5), b}, {x + cx(3), b}, {x, y + 0.5f * h}};
    else if (code == "GR")
        corners = {{x + cx(7), y}, {r - cx(7), y}, {r, y + cy(7)}, {r, b - cy(7)},
                   {r - cx(7), b}, {x + cx(7), b}, {x, b - cy(7)}, {x, y + cy(7)}};
    else if (code == "P1")
        corners = {{x + cx(3), y},     {r - cx(3), y},     {r, y + 0.38f * h},
                   {r - 0.26f * w, b}, {x + 0.26f * w, b}, {x, y + 0.38f * h}};
    else if (code == "73")
        corners = {{x + cx(7), y}, {r - cx(7), y}, {r, y + 0.38f * h},
                   {r - cx(7), b}, {x + cx(7), b}, {x, y + 0.38f * h}};
    else if (code == "25")
        corners = {{x, y + 0.22f * h}, {x + 0.16f * w, y}, {r - 0.16f * w, y},
                   {r, y + 0.22f * h}, {r - 0.12f * w, b}, {x + 0.12f * w, b}};

    // Codes without a corner list, such as "RED" and "4K", and any unknown text take this plain
    // rounded shape.
    if (corners.empty())
    {
        p.addRoundedRectangle(area, 5.0f);
        return p;
    }
    p.startNewSubPath(corners.front());
    for (size_t i = 1; i < corners.size(); ++i)
        p.lineTo(corners[i]);
    p.closeSubPath();
    return p;
}

// The last value is cut from the bottom of the plate before the text is centred, so the code moves
// up by about half of it and leaves room for the ornament: a cut of 10 lifts the text by about 5
// units.
TextStyle textStyle(const juce::String& code) noexcept
{
    using ui::TextRole;
    switch (codeIndex(code))
    {
        case 0:
            return {TextRole::legend, 22.0f, 0.0f, 0.0f};
        case 1:
            return {TextRole::body, 17.0f, 0.0f, 0.0f};
        case 2:
            return {TextRole::legend, 19.0f, 0.0f, 9.0f};
        case 3:
            return {TextRole::legend, 20.0f, 0.04f, 4.0f};
        case 4:
            return {TextRole::body, 21.0f, -0.02f, 6.0f};
        case 6:
            return {TextRole::legend, 18.0f, 0.05f, 10.0f};
        case 7:
            return {TextRole::legend, 19.0f, 0.0f, 10.0f};
        default:
            return {TextRole::legend, 20.0f, 0.04f, 0.0f}; // "25" and any other text
    }
}

// Called once before and once after the text with the same arguments. Each code draws in only one
// of the two calls, so an ornament is not painted twice and its translucent colours do not build
// up.
void drawOrnament(juce::Graphics& g, const juce::String& code, juce::Colour badge, bool selected,
                  juce::Rectangle<float> plate, Layer layer)
{
    const float x = plate.getX(), y = plate.getY(), w = plate.getWidth(), h = plate.getHeight();
    const float b = plate.getBottom(), cx = plate.getCentreX();
    const int index = codeIndex(code);
    const bool under = layer == Layer::underText;

    // Only "12" and "TR" have ornaments behind the text; the early return keeps them out of the
    // switch below, where they would get the default bars.
    if (index == 0 || index == 1)
    {
        if (!under)
            return;
        if (index == 0)
        {
            g.setColour(badge.withAlpha((juce::uint8) 0xeb));
            for (const float dy : {10.0f, 13.2f, 16.4f})
            {
                g.drawLine(x + 5.0f, y + dy, x + 13.0f, y + dy, 1.2f);
                g.drawLine(x + w - 13.0f, y + dy, x + w - 5.0f, y + dy, 1.2f);
            }
        }
        else
        {
            g.setColour(selected ? badge.brighter(0.42f) : badge.brighter(0.12f));
            // The ellipses leave 5 units free above and below, and a plate lower than 10 gives
            // height 0 instead of a negative one.
            const float eh = std::max(h - 10.0f, 0.0f);
            g.drawEllipse(x + 3.0f, y + 5.0f, 19.22f, eh, 2.2f);
            // The first ellipse spans 3 to 22.22 units from the left and the second 14.78 to 34,
            // so they overlap by 7.44.
            g.drawEllipse(x + 14.78f, y + 5.0f, 19.22f, eh, 2.2f);
        }
        return;
    }
    if (under)
        return;

    const auto bright = selected ? badge.brighter(0.48f) : badge.brighter(0.1f);
    juce::Path p;
    switch (index)
    {
        case 2: // GR: a wave and a centre stem
            p.startNewSubPath(x + 7.0f, b - 7.0f);
            p.cubicTo(x + 19.0f, b - 13.0f, x + w - 21.0f, b - 2.0f, x + w - 7.0f, b - 8.0f);
            // A new sub-path keeps the stem from being joined to the end of the wave.
            p.startNewSubPath(cx, b - 3.0f);
            p.lineTo(cx, b - 14.0f);
            g.setColour(badge.withAlpha((juce::uint8) 0xe6));
            strokeRounded(g, p, 1.2f);
            return;
        case 3: // P1: a shallow chevron
            g.setColour(badge.withAlpha((juce::uint8) 0xb2));
            g.drawLine(cx - 12.0f, b - 6.0f, cx, b - 11.0f, 1.1f);
            g.drawLine(cx, b - 11.0f, cx + 12.0f, b - 6.0f, 1.1f);
            return;
        case 4: // 73: a lamp in a black socket
            g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0xe0));
            g.fillEllipse(cx - 4.0f, b - 8.2f, 8.0f, 8.0f);
            g.setColour(selected ? colours::driveRed.brighter(0.55f) : colours::driveRed.brighter(0.12f));
            // Socket and lamp share the centre b - 4.2 (b - 8.2 + 4 and b - 7 + 2.8), so a dark
            // ring 1.2 units wide remains around the lamp.
            g.fillEllipse(cx - 2.8f, b - 7.0f, 5.6f, 5.6f);
            return;
        case 6: // RED: a diamond between two rules
            g.setColour(bright);
            g.drawLine(cx - 18.0f, b - 8.0f, cx - 6.0f, b - 8.0f, 1.3f);
            g.drawLine(cx + 6.0f, b - 8.0f, cx + 18.0f, b - 8.0f, 1.3f);
            // The diamond's side tips lie 6 units from the centre, exactly where the two rules
            // end, so the three parts touch.
            p.startNewSubPath(cx - 6.0f, b - 8.0f);
            p.lineTo(cx, b - 12.5f);
            p.lineTo(cx + 6.0f, b - 8.0f);
            p.lineTo(cx, b - 3.5f);
            p.closeSubPath();
            g.strokePath(p, juce::PathStrokeType(1.25f));
            return;
        case 7: // 4K: a rule with a hump
            p.startNewSubPath(x + 9.0f, b - 8.0f);
            p.lineTo(cx - 7.0f, b - 8.0f);
            // The control point at b - 15 is not reached: the curve peaks halfway to it, at b -
            // 11.5, which is 3.5 units above the rule.
            p.quadraticTo(cx, b - 15.0f, cx + 7.0f, b - 8.0f);
            p.lineTo(x + w - 9.0f, b - 8.0f);
            g.setColour(bright);
            strokeRounded(g, p, 1.35f);
            return;
        default: // "25" and any other text
            levelBars(g, badge, plate);
            return;
    }
}
} // namespace rezazu::pre::badges
