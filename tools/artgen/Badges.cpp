// The eight circuit character badges, off and on (selected). Each is a small
// enamel badge with its own outline, colours, ornament and engraved code,
// drawn like the look-and-feel's vector badge so both forms agree, with a
// cast metal rim, enamel grain and gloss; the lit form has a cyan halo and
// body and an amber code.
#include "Assets.h"
#include "Hardware.h"
#include "Materials.h"

namespace artgen
{
namespace
{
constexpr float unit = 4.0f; // the image is 4 pixels per button unit
constexpr int imageWidth = 296, imageHeight = 240;

struct Character
{
    const char* code;
    const char* stem;
    juce::Colour badge, plate;
};

const std::array<Character, 8> characters{{{"12", "12", juce::Colour(0xffb74b41), juce::Colour(0xff292c2d)},
                                           {"TR", "tr", juce::Colour(0xffc47d48), juce::Colour(0xff292c2d)},
                                           {"GR", "gr", juce::Colour(0xff75a6b7), juce::Colour(0xff17303b)},
                                           {"P1", "p1", juce::Colour(0xff70a5b1), juce::Colour(0xff24343a)},
                                           {"73", "73", juce::Colour(0xffb9b2a6), juce::Colour(0xff292c2d)},
                                           {"25", "25", juce::Colour(0xffc3a45d), juce::Colour(0xff352f1e)},
                                           {"RED", "red", juce::Colour(0xffc25258), juce::Colour(0xff3a2023)},
                                           {"4K", "4k", juce::Colour(0xff7eb4bd), juce::Colour(0xff203237)}}};

juce::Path outline(const juce::String& code, juce::Rectangle<float> a)
{
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight(), r = a.getRight(), b = a.getBottom();
    std::vector<juce::Point<float>> pts;
    if (code == "12")
        pts = {{x + 0.19f * w, y}, {r - 0.19f * w, y}, {r - 2, y + 0.27f * h},
               {r - 4, b},         {x + 4, b},         {x + 2, y + 0.27f * h}};
    else if (code == "TR")
        pts = {{x + 7, y}, {r - 3, y}, {r, y + 0.5f * h}, {r - 5, b}, {x + 3, b}, {x, y + 0.5f * h}};
    else if (code == "GR")
        pts = {{x + 7, y}, {r - 7, y}, {r, y + 7}, {r, b - 7}, {r - 7, b}, {x + 7, b}, {x, b - 7}, {x, y + 7}};
    else if (code == "P1")
        pts = {{x + 3, y}, {r - 3, y}, {r, y + 0.38f * h}, {r - 0.26f * w, b}, {x + 0.26f * w, b}, {x, y + 0.38f * h}};
    else if (code == "73")
        pts = {{x + 7, y}, {r - 7, y}, {r, y + 0.38f * h}, {r - 7, b}, {x + 7, b}, {x, y + 0.38f * h}};
    else if (code == "25")
        pts = {{x, y + 0.22f * h}, {x + 0.16f * w, y}, {r - 0.16f * w, y},
               {r, y + 0.22f * h}, {r - 0.12f * w, b}, {x + 0.12f * w, b}};
    juce::Path p;
    if (pts.empty())
    {
        p.addRoundedRectangle(a, 5.0f);
        return p;
    }
    p.startNewSubPath(pts.front());
    for (size_t i = 1; i < pts.size(); ++i)
        p.lineTo(pts[i]);
    p.closeSubPath();
    return p;
}

/** Ornament of a code; `before` selects the ones drawn under the text. */
void ornament(juce::Graphics& g, const juce::String& code, juce::Colour s, bool on, juce::Rectangle<float> pl,
              bool before)
{
    const float x = pl.getX(), y = pl.getY(), w = pl.getWidth(), h = pl.getHeight(), b = pl.getBottom();
    const float cx = pl.getCentreX(), cy = pl.getCentreY();
    if (before && code == "12")
    {
        g.setColour(s.withAlpha((juce::uint8) 0xeb));
        for (float yy : {10.0f, 13.2f, 16.4f})
        {
            g.drawLine(x + 5, y + yy, x + 13, y + yy, 1.2f);
            g.drawLine(x + w - 13, y + yy, x + w - 5, y + yy, 1.2f);
        }
    }
    else if (before && code == "TR")
    {
        g.setColour(on ? s.brighter(0.42f) : s.brighter(0.12f));
        const float eh = std::max(h - 10, 0.0f);
        g.drawEllipse(x + 3, y + 5, 19.22f, eh, 2.2f);
        g.drawEllipse(x + 14.78f, y + 5, 19.22f, eh, 2.2f);
    }
    if (before)
        return;
    juce::Path p;
    float thick = 1.2f;
    juce::Colour ink = s.withAlpha((juce::uint8) 0xe6);
    if (code == "GR")
    {
        p.startNewSubPath(x + 7, b - 7);
        p.cubicTo(x + 19, b - 13, x + w - 21, b - 2, x + w - 7, b - 8);
        p.startNewSubPath(cx, b - 3);
        p.lineTo(cx, b - 14);
    }
    else if (code == "P1")
    {
        p.startNewSubPath(cx - 12, b - 6);
        p.lineTo(cx, b - 11);
        p.lineTo(cx + 12, b - 6);
        thick = 1.1f;
        ink = s.withAlpha((juce::uint8) 0xb2);
    }
    else if (code == "73")
    {
        g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0xe0));
        g.fillEllipse(cx - 4, b - 8.2f, 8, 8);
        const auto lamp = on ? colours::driveRed.brighter(0.55f) : colours::driveRed.brighter(0.12f);
        juce::ColourGradient glow(lamp.brighter(0.5f), cx - 0.8f, b - 6, lamp.darker(0.3f), cx + 2.8f, b - 1.4f, true);
        g.setGradientFill(glow);
        g.fillEllipse(cx - 2.8f, b - 7, 5.6f, 5.6f);
        return;
    }
    else if (code == "RED")
    {
        ink = on ? s.brighter(0.48f) : s.brighter(0.1f);
        g.setColour(ink);
        g.drawLine(cx - 18, b - 8, cx - 6, b - 8, 1.3f);
        g.drawLine(cx + 6, b - 8, cx + 18, b - 8, 1.3f);
        p.startNewSubPath(cx - 6, b - 8);
        p.lineTo(cx, b - 12.5f);
        p.lineTo(cx + 6, b - 8);
        p.lineTo(cx, b - 3.5f);
        p.closeSubPath();
        thick = 1.25f;
    }
    else if (code == "4K")
    {
        ink = on ? s.brighter(0.48f) : s.brighter(0.1f);
        p.startNewSubPath(x + 9, b - 8);
        p.lineTo(cx - 7, b - 8);
        p.quadraticTo(cx, b - 15, cx + 7, b - 8);
        p.lineTo(x + w - 9, b - 8);
        thick = 1.35f;
    }
    else if (code != "12" && code != "TR")
    {
        g.setColour(s.withAlpha((juce::uint8) 0xc7));
        for (float dy : {-5.0f, 0.0f, 5.0f})
        {
            const float len = dy < 0 ? 7.0f : (dy == 0 ? 8.5f : 10.0f);
            g.drawLine(x + 4, cy + dy, x + 4 + len, cy + dy, 1.0f);
            g.drawLine(x + w - 4, cy + dy, x + w - 4 - len, cy + dy, 1.0f);
        }
        return;
    }
    g.setColour(ink);
    g.strokePath(p, juce::PathStrokeType(thick, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

struct TextStyle
{
    bool condensed;
    float size, kerning, bottomCut;
};

TextStyle textStyle(const juce::String& code)
{
    if (code == "12")
        return {true, 22, 0, 0};
    if (code == "TR")
        return {false, 17, 0, 0};
    if (code == "GR")
        return {true, 19, 0, 9};
    if (code == "P1")
        return {true, 20, 0.04f, 4};
    if (code == "73")
        return {false, 21, -0.02f, 6};
    if (code == "RED")
        return {true, 18, 0.05f, 10};
    if (code == "4K")
        return {true, 19, 0, 10};
    return {true, 20, 0.04f, 0};
}

juce::Image badge(const Character& ch, bool on)
{
    Canvas c(imageWidth, imageHeight, unit);
    const juce::String code(ch.code);
    const juce::Rectangle<float> area(2.5f, 2.0f, 69.0f, 55.0f);
    const auto body = outline(code, area);
    if (on)
        c.shadow(body, colours::cyan.withAlpha(0.75f), 2.6f, {});
    c.shadow(body, juce::Colours::black.withAlpha(0.85f), 1.6f, {0.0f, 1.2f});
    const auto pl =
        juce::Rectangle<float>(area.getX() + 3.1f, area.getY() + 3.1f, area.getWidth() - 6.2f, area.getHeight() - 6.2f);
    const auto plate = outline(code, pl);
    {
        Canvas::InUnits u(c);
        auto& g = c.g;
        juce::ColourGradient rim(on ? colours::cyan.brighter(0.2f) : ch.badge.brighter(0.38f), area.getX(), area.getY(),
                                 juce::Colours::black, area.getRight(), area.getBottom(), false);
        rim.addColour(0.38, on ? colours::cyan.darker(0.12f) : ch.badge.darker(0.42f));
        rim.addColour(0.74, juce::Colour(0xff17191a));
        g.setGradientFill(rim);
        g.fillPath(body);
        juce::ColourGradient enamel(ch.plate, pl.getX(), pl.getY(), colours::obsidian, pl.getRight(), pl.getBottom(),
                                    false);
        enamel.addColour(0.46, ch.plate.darker(0.14f));
        g.setGradientFill(enamel);
        g.fillPath(plate);
    }
    // Enamel grain and a soft gloss on the upper half.
    const std::uint32_t seed = (std::uint32_t) code.hashCode();
    c.modify(plate, [&](int x, int y, Rgb cur)
             { return cur + valueNoise((float) x * 0.7f, (float) y * 0.7f, seed) * 0.022f; });
    c.innerShadow(plate, juce::Colours::black.withAlpha(0.7f), 1.6f, {0.0f, 0.8f});
    Canvas::InUnits u(c);
    auto& g = c.g;
    juce::ColourGradient gloss(juce::Colours::white.withAlpha(0.1f), 0, pl.getY(), juce::Colours::white.withAlpha(0.0f),
                               0, pl.getCentreY(), false);
    g.saveState();
    g.reduceClipRegion(plate);
    g.setGradientFill(gloss);
    g.fillRect(pl);
    g.restoreState();
    g.setColour(on ? colours::cyan.withAlpha((juce::uint8) 0xfa) : ch.badge.withAlpha((juce::uint8) 0xb2));
    g.strokePath(plate, juce::PathStrokeType(1.0f));
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x40));
    g.drawLine(pl.getX() + 5, pl.getY() + 1.2f, pl.getRight() - 5, pl.getY() + 1.2f, 0.8f);

    ornament(g, code, ch.badge, on, pl, true);
    const auto style = textStyle(code);
    const auto face = style.condensed ? fonts().condensedBold : fonts().bold;
    const auto textArea = pl.withHeight(std::max(pl.getHeight() - style.bottomCut, 0.0f));
    const auto text = textPath(code, font(face, style.size, style.kerning), textArea);
    const auto ink = on ? colours::amber.brighter(0.55f) : colours::ivory.withAlpha((juce::uint8) 0xf5);
    if (on)
    {
        g.setColour(colours::amber.withAlpha(0.28f));
        g.strokePath(text, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.fillPath(text, juce::AffineTransform::translation(0.0f, 0.6f));
    g.setColour(ink);
    g.fillPath(text);
    ornament(g, code, ch.badge, on, pl, false);
    return c.image;
}
} // namespace

std::vector<Asset> badgeAssets()
{
    std::vector<Asset> out;
    for (bool on : {false, true})
        for (const auto& ch : characters)
            out.push_back({std::string("model") + ch.stem + (on ? "on" : "off") + ".png", imageWidth, imageHeight,
                           [ch, on] { return badge(ch, on); }});
    return out;
}
} // namespace artgen
