// The eight circuit character badges, off and on (selected). Each is a small
// enamel badge with its own outline, colours, ornament and engraved code,
// taken from the PRE editor's badge shapes so that the artwork and the
// look-and-feel's vector badge agree; the artwork adds a cast metal rim,
// enamel grain, gloss and a glowing lamp; the lit form has a cyan halo and
// body and an amber code.
#include "Assets.h"
#include "Hardware.h"
#include "Materials.h"

#include <pre/editor/CircuitBadgeShapes.h>

namespace artgen
{
namespace
{
namespace shapes = rezazu::pre::badges;

constexpr float unit = 4.0f; // the image is 4 pixels per button unit
constexpr int imageWidth = 296, imageHeight = 240;

juce::Image badge(int index, bool on)
{
    Canvas c(imageWidth, imageHeight, unit);
    const juce::String code(shapes::codes[(size_t) index]);
    const auto [badgeColour, plateColour] = shapes::coloursFor(code);
    const juce::Rectangle<float> area(2.5f, 2.0f, 69.0f, 55.0f);
    const auto body = shapes::outline(code, area);
    if (on)
        c.shadow(body, colours::cyan.withAlpha(0.75f), 2.6f, {});
    c.shadow(body, juce::Colours::black.withAlpha(0.85f), 1.6f, {0.0f, 1.2f});
    const auto pl =
        juce::Rectangle<float>(area.getX() + 3.1f, area.getY() + 3.1f, area.getWidth() - 6.2f, area.getHeight() - 6.2f);
    const auto plate = shapes::outline(code, pl);
    {
        Canvas::InUnits u(c);
        auto& g = c.g;
        juce::ColourGradient rim(on ? colours::cyan.brighter(0.2f) : badgeColour.brighter(0.38f), area.getX(),
                                 area.getY(), juce::Colours::black, area.getRight(), area.getBottom(), false);
        rim.addColour(0.38, on ? colours::cyan.darker(0.12f) : badgeColour.darker(0.42f));
        rim.addColour(0.74, juce::Colour(0xff17191a));
        g.setGradientFill(rim);
        g.fillPath(body);
        juce::ColourGradient enamel(plateColour, pl.getX(), pl.getY(), colours::obsidian, pl.getRight(), pl.getBottom(),
                                    false);
        enamel.addColour(0.46, plateColour.darker(0.14f));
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
    g.setColour(on ? colours::cyan.withAlpha((juce::uint8) 0xfa) : badgeColour.withAlpha((juce::uint8) 0xb2));
    g.strokePath(plate, juce::PathStrokeType(1.0f));
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x40));
    g.drawLine(pl.getX() + 5, pl.getY() + 1.2f, pl.getRight() - 5, pl.getY() + 1.2f, 0.8f);

    shapes::drawOrnament(g, code, badgeColour, on, pl, shapes::Layer::underText);
    const auto style = shapes::textStyle(code);
    const auto face = style.role == rezazu::ui::TextRole::body ? fonts().bold : fonts().condensedBold;
    const auto textArea = pl.withHeight(std::max(pl.getHeight() - style.bottomCut, 0.0f));
    const auto text = textPath(code, font(face, style.height, style.kerning), textArea);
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
    shapes::drawOrnament(g, code, badgeColour, on, pl, shapes::Layer::overText);
    if (code == "73")
    {
        // The lamp glows from its upper left.
        const float cx = pl.getCentreX(), b = pl.getBottom();
        const auto lamp = on ? colours::driveRed.brighter(0.55f) : colours::driveRed.brighter(0.12f);
        g.setGradientFill(
            juce::ColourGradient(lamp.brighter(0.5f), cx - 0.8f, b - 6, lamp.darker(0.3f), cx + 2.8f, b - 1.4f, true));
        g.fillEllipse(cx - 2.8f, b - 7, 5.6f, 5.6f);
    }
    return c.image;
}
} // namespace

std::vector<Asset> badgeAssets()
{
    std::vector<Asset> out;
    for (bool on : {false, true})
        for (int i = 0; i < (int) shapes::codes.size(); ++i)
        {
            // "model12off_png" is the embedded name of "model12off.png".
            const auto file = shapes::artworkName(i, on).replace("_png", ".png").toStdString();
            out.push_back({file, imageWidth, imageHeight, [i, on] { return badge(i, on); }});
        }
    return out;
}
} // namespace artgen
