// The circuit character badges: the artwork of the eight codes, and the
// vector enamel badge used for any code whose artwork is missing and for any
// text outside the eight.
#include "CircuitBadgeShapes.h"
#include "LookDrawing.h"
#include "PreColours.h"
#include "RezazuLookAndFeel.h"

#include <ui/Fonts.h>

namespace rezazu::pre
{
void RezazuLookAndFeel::drawCircuitCharacterBadge(juce::Graphics& g, const juce::String& code,
                                                  juce::Rectangle<float> area, bool selected, bool highlighted,
                                                  bool down) const
{
    const int index = badges::codeIndex(code);
    if (index >= 0)
        if (const auto& image = badgeArtwork[(size_t) ((selected ? 8 : 0) + index)]; image.isValid())
        {
            if (down)
                area = area.translated(0.0f, 1.0f);
            look::drawStretched(g, image, area);
            if (highlighted)
            {
                g.setColour(colours::cyan.withAlpha((juce::uint8) 0x57));
                g.drawRoundedRectangle(area.getX() + 1.2f, area.getY() + 1.2f, std::max(area.getWidth() - 2.4f, 0.0f),
                                       std::max(area.getHeight() - 2.4f, 0.0f), 5.0f, 1.2f);
            }
            return;
        }

    // The vector badge's fixed sizes are units of the badge at the reference
    // interface size (74 x 60); a larger badge is drawn as that one magnified,
    // so its code and ornaments grow with it as the artwork does.
    juce::Graphics::ScopedSaveState saved(g);
    const float k = badgeMagnification(area);
    if (k > 1.0f)
    {
        g.addTransform(juce::AffineTransform::scale(k, k, area.getX(), area.getY()));
        area.setSize(area.getWidth() / k, area.getHeight() / k);
    }
    if (down)
        area = area.translated(0.0f, 1.0f);
    drawVectorBadge(g, code, area, selected, highlighted);
}

float RezazuLookAndFeel::badgeMagnification(juce::Rectangle<float> area) noexcept
{
    return std::max(1.0f, std::min(area.getWidth() / 74.0f, area.getHeight() / 60.0f));
}

void RezazuLookAndFeel::drawVectorBadge(juce::Graphics& g, const juce::String& code, juce::Rectangle<float> area,
                                        bool selected, bool highlighted) const
{
    using namespace colours;
    const auto [S, U] = badges::coloursFor(code);
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // Body: halo when selected, drop shadow, enamelled metal.
    const auto body = badges::outline(code, area);
    if (body.isEmpty())
        return;
    if (selected)
        juce::DropShadow(cyan.withAlpha((juce::uint8) 0x80), 10, {}).drawForPath(g, body);
    juce::DropShadow(juce::Colours::black.withAlpha((juce::uint8) 0xe0), 6, {0, 4}).drawForPath(g, body);
    juce::ColourGradient metal(selected ? cyan.brighter(0.2f) : S.brighter(0.38f), x, y, juce::Colours::black, x + w,
                               y + h, false);
    metal.addColour(0.38, selected ? cyan.darker(0.12f) : S.darker(0.42f));
    metal.addColour(0.74, juce::Colour(0xff17191au));
    g.setGradientFill(metal);
    g.fillPath(body);

    // Plate. A badge too small for one has only its body.
    const juce::Rectangle<float> plate(x + 3.1f, y + 3.1f, std::max(w - 6.2f, 0.0f), std::max(h - 6.2f, 0.0f));
    const auto platePath = badges::outline(code, plate);
    if (platePath.isEmpty())
        return;
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(plate.getSmallestIntegerContainer()); // fixed-size ornaments stay on the plate

    juce::ColourGradient enamel(highlighted ? U.brighter(0.16f) : U, plate.getX(), plate.getY(), obsidian,
                                plate.getRight(), plate.getBottom(), false);
    enamel.addColour(0.46, U.darker(0.14f));
    g.setGradientFill(enamel);
    g.fillPath(platePath);
    look::drawClipped(g, grainTexture, platePath, plate, 0.72f);
    g.setOpacity(1.0f);
    g.setColour(selected ? cyan.withAlpha((juce::uint8) 0xfa) : S.withAlpha((juce::uint8) 0xb2));
    g.strokePath(platePath, juce::PathStrokeType(1.0f));
    if (plate.getWidth() > 10.0f)
    {
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x40));
        g.drawLine(plate.getX() + 5.0f, plate.getY() + 1.2f, plate.getRight() - 5.0f, plate.getY() + 1.2f, 0.8f);
    }

    // The engraved code between its ornaments.
    const auto style = badges::textStyle(code);
    badges::drawOrnament(g, code, S, selected, plate, badges::Layer::underText);
    auto font = ui::font(style.role, style.height, true);
    font.setExtraKerningFactor(style.kerning);
    g.setFont(font);
    g.setColour(selected ? amber.brighter(0.55f) : ivory.withAlpha((juce::uint8) 0xf5));
    // Laid out as drawText does, then put on a whole pixel row (ties rounded
    // up), so a pressed badge shows its code exactly one row lower whatever
    // the face's metrics.
    const auto box = plate.withHeight(std::max(plate.getHeight() - style.bottomCut, 0.0f)).toNearestInt().toFloat();
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText(font, code, 0.0f, 0.0f, box.getWidth(), true);
    glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                         juce::Justification::centred);
    if (glyphs.getNumGlyphs() > 0)
    {
        const float baseline = glyphs.getGlyph(0).getBaselineY();
        glyphs.moveRangeOfGlyphs(0, -1, 0.0f, std::floor(baseline + 0.5f) - baseline);
    }
    glyphs.draw(g);
    badges::drawOrnament(g, code, S, selected, plate, badges::Layer::overText);
}
} // namespace rezazu::pre
