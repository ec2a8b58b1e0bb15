// Everything of the editor that is not a child component: surface, header,
// emblem, title, legends, LED meters and the dot-matrix character display.
#include "PluginEditor.h"
#include "PreColours.h"

#include <ui/EditorGeometry.h>
#include <ui/Fonts.h>
#include <ui/MatrixFont.h>
#include <ui/Palette.h>
#include <ui/PanelLegends.h>

#include <cmath>

namespace
{
using namespace rezazu;

// Areas here are in reference units of a 1056 by 510 editor. The display holds a grid of 146 by 7
// dots at a pitch of 3, which is exactly 438 by 21.
const juce::Rectangle<float> displayArea{309.0f, 367.0f, 438.0f, 21.0f};
constexpr float dotPitch = 3.0f;
constexpr float dotDiameter = 1.74f;
// The two meters have the same size and mirror each other about the centre line at 528;
// tickRegions() repeats their positions with a margin of 2, so a move here needs the same move
// there.
const juce::Rectangle<float> inputMeter{213.0f, 176.0f, 55.0f, 168.0f};
const juce::Rectangle<float> outputMeter{788.0f, 176.0f, 55.0f, 168.0f};
constexpr int ledCount = 22;

int widthClass(int width) noexcept
{
    // These thresholds match those in resized(), so the surface image and the shown size change at
    // the same widths.
    return width > 1499 ? 2 : (width > 1099 ? 1 : 0);
}

float smooth(float x) noexcept
{
    // An S-curve with level ends: 0 gives 0, 0.5 gives 0.5 and 1 gives 1. The input must already
    // lie in 0..1, which crossfadeIntensities() ensures.
    return x * x * (3.0f - 2.0f * x);
}

/** Top of LED i (0 at the bottom) of a meter in reference units. */
float ledTop(juce::Rectangle<float> meter, int i) noexcept
{
    // For the input meter LED 0 starts at 323 and LED 21 at 192, a step of about 6.24. With LEDs 5
    // high this leaves a gap of about 1.24, in which drawLedMeter() places its split.
    return (meter.getY() + meter.getHeight() - 21.0f) - (float) i * (meter.getHeight() - 37.0f) / 21.0f;
}

juce::Rectangle<int> meterClip(juce::Rectangle<float> m) noexcept
{
    // For the input meter this is 223, 187, 35 by 141, so its bottom edge at 328 is also the
    // bottom of LED 0.
    return {juce::roundToInt(m.getX() + 10.0f), juce::roundToInt(m.getY() + 11.0f),
            juce::roundToInt(m.getWidth() - 20.0f), juce::roundToInt(m.getHeight() - 27.0f)};
}
} // namespace

// Indexed by the "model" value, so the order must follow that choice. The display has room for 24
// characters, as each takes six columns of the 146.
const std::array<const char*, 8> RozuraZurAudioProcessorEditor::characterNames{
    "FAST PUNCH", "IRON MEMORY", "DEEP OPEN",     "FOCUSED CREAM",
    "WARM DENSE", "CLEAN EDGE",  "POLISHED OPEN", "TIGHT CONSOLE"};

int RozuraZurAudioProcessorEditor::litLeds(float level) noexcept
{
    // The floor keeps the logarithm away from zero, and a level that is not finite counts as
    // silence.
    level = std::isfinite(level) ? std::max(level, 0.000001f) : 0.000001f;
    const float db = std::max(20.0f * std::log10(level), -100.0f) + 54.0f;
    // The scale runs from -54 dB, no LED, to 0 dB, all 22. A level of 0.1 is -20 dB, so 34 / 54 of
    // 22 is 13.85 and 14 LEDs light; anything above 1 stays at 22.
    return juce::roundToInt(juce::jlimit(0.0f, 1.0f, db / 54.0f) * (float) ledCount);
}

std::pair<float, float> RozuraZurAudioProcessorEditor::crossfadeIntensities(float transition) noexcept
{
    const float t = juce::jlimit(0.0f, 1.0f, transition);
    // The old name is gone at 0.48 and the new one starts at 0.52, so the two are never lit
    // together. At 0.24 the old one is at half strength and the new one still dark.
    return {1.0f - smooth(juce::jlimit(0.0f, 1.0f, t / 0.48f)), smooth(juce::jlimit(0.0f, 1.0f, (t - 0.52f) / 0.48f))};
}

void RozuraZurAudioProcessorEditor::updateBackground(float physicalScale)
{
    auto& b = background;
    // The background is drawn again only when something it depends on changes. Anything new drawn
    // into it that can change needs a field in this key, or the old picture stays.
    if (b.image.isValid() && b.width == getWidth() && b.height == getHeight() && b.scale == physicalScale &&
        b.colourSet == colourSets.getCurrent() && b.details == detailsShown)
        return;
    // The old image is let go before the new one is made.
    b = {};
    b.width = getWidth();
    b.height = getHeight();
    b.scale = physicalScale;
    b.colourSet = colourSets.getCurrent();
    b.details = detailsShown;
    // The image is in physical pixels, at least 1 by 1, so paint() can copy it without resampling
    // it.
    const int w = std::max(1, juce::roundToInt((float) b.width * physicalScale));
    const int h = std::max(1, juce::roundToInt((float) b.height * physicalScale));
    b.image = juce::Image(juce::Image::RGB, w, h, false);

    juce::Graphics g(b.image);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.addTransform(juce::AffineTransform::scale(physicalScale));
    // The image was created without clearing, and a surface image may be absent, so every pixel is
    // filled first.
    g.fillAll(juce::Colours::black);

    const auto c = (size_t) widthClass(b.width);
    const auto& surfaceSource = detailsShown ? detailsSurfaceImages[c] : mainSurfaceImages[c];
    if (surfaceSource.isValid())
    {
        const auto& surface = colourSets.image(surfaceSource);
        // The surface is stretched to width and height separately, while the header below is
        // scaled by the width alone and keeps its proportions.
        g.drawImageTransformed(surface, juce::AffineTransform::scale((float) b.width / (float) surface.getWidth(),
                                                                     (float) b.height / (float) surface.getHeight()));
    }
    if (optionsHeaderImages[c].isValid())
    {
        const auto& header = colourSets.image(optionsHeaderImages[c]);
        g.drawImageTransformed(header, juce::AffineTransform::scale((float) b.width / (float) header.getWidth()));
    }

    const auto& rail = hardware::mixHeaderRailLayout(b.width);
    const float k = (float) rail.width / 1056.0f;
    const auto title = rail.areas[1];
    // The title area is split here: up to 29 scaled units for the upper line, and what remains for
    // the lower one.
    const int th = std::min(title.getHeight(), juce::roundToInt(29.0f * k));
    g.setColour(juce::Colour(0xf0e8e4d9u));
    g.setFont(ui::font(ui::TextRole::legend, 28.0f * k, true));
    g.drawFittedText("PRE", title.withHeight(th), juce::Justification::centredLeft, 1, 0.92f);
    g.setColour(juce::Colour(0xc7e8e4d9u));
    g.setFont(ui::font(ui::TextRole::body, 11.5f * k, false));
    g.drawFittedText("Designed by Dezeza Dodar", title.withTrimmedTop(th), juce::Justification::centredLeft, 1, 0.95f);

    if (detailsShown)
        return;
    const float s = std::min((float) b.width / 1056.0f, (float) b.height / 510.0f);
    // From here on drawing is in reference units; the header above was placed in editor pixels.
    g.addTransform(juce::AffineTransform::scale(s));
    g.setColour(hardware::ivory);
    for (const auto& legend : vizeziMainLegends(true))
    {
        g.setFont(ui::font(ui::TextRole::legend, legend.size, true));
        g.drawText(legend.text, legend.area, juce::Justification::centred, true);
    }

    // The display's unlit grid (no control lies over the display).
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(displayArea.toNearestInt());
    // The cast selects the 0..255 form of withAlpha(), so 11 is a faint 4 percent.
    g.setColour(pre::colours::cyan.withAlpha((juce::uint8) 11));
    for (int r = 0; r < 7; ++r)
        for (int i = 0; i < 146; ++i)
            g.fillEllipse(displayArea.getX() + dotPitch * (float) i, 367.63f + dotPitch * (float) r, dotDiameter,
                          dotDiameter);
}

void RozuraZurAudioProcessorEditor::paint(juce::Graphics& g)
{
    // The floor keeps the division by this factor below from failing.
    const float physical = std::max(0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    updateBackground(physical);
    {
        juce::Graphics::ScopedSaveState state(g);
        g.addTransform(juce::AffineTransform::scale(1.0f / physical));
        g.drawImageAt(background.image, 0, 0);
    }

    const auto& rail = hardware::mixHeaderRailLayout(getWidth());
    // The timer repaints small regions, so each moving part is drawn only if the clip touches it.
    if (g.clipRegionIntersects(rail.areas[0]))
        emblem.draw(g, rail.areas[0].toFloat(), juce::jlimit(0.0f, 1.0f, readParameter("alive")));

    if (detailsShown)
        return;
    const float s = std::min((float) getWidth() / 1056.0f, (float) getHeight() / 510.0f);
    const auto transform = juce::AffineTransform::scale(s);
    if (g.clipRegionIntersects(inputMeter.transformedBy(transform).getSmallestIntegerContainer()))
        drawLedMeter(g, 0, inputMeter, inputPeakDisplay);
    if (g.clipRegionIntersects(outputMeter.transformedBy(transform).getSmallestIntegerContainer()))
        drawLedMeter(g, 1, outputMeter, outputPeakDisplay);
}

void RozuraZurAudioProcessorEditor::drawLedMeter(juce::Graphics& g, size_t meter, juce::Rectangle<float> area,
                                                 float level)
{
    const float s = std::min((float) getWidth() / 1056.0f, (float) getHeight() / 510.0f);
    const float physical = std::max(0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto clip = meterClip(area).toFloat();
    auto& art = meterArt[meter];
    // The level is not part of this test: both complete pictures, all lit and all unlit, are kept,
    // and a new level only moves the border between them.
    if (art.area != area || art.scale != s || art.physical != physical || !art.lit.isValid())
    {
        // LED i (0 at the bottom) of each column, in its look when lit or not.
        const float k = s * physical;
        // The origin is rounded down to a whole physical pixel and remembered, so that the picture
        // can be put back on the same pixel grid.
        art = {area, s, physical, {(int) std::floor(clip.getX() * k), (int) std::floor(clip.getY() * k)}, {}, {}};
        const int w = (int) std::ceil(clip.getRight() * k) - art.origin.x;
        const int h = (int) std::ceil(clip.getBottom() * k) - art.origin.y;
        for (const bool on : {false, true})
        {
            // The image starts transparent, which leaves the panel visible between the LEDs.
            juce::Image image(juce::Image::ARGB, std::max(1, w), std::max(1, h), true);
            juce::Graphics lg(image);
            lg.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            lg.addTransform(juce::AffineTransform::scale(k).translated((float) -art.origin.x, (float) -art.origin.y));
            lg.reduceClipRegion(meterClip(area));
            for (const float column : {17.0f, 34.0f})
                for (int i = 0; i < ledCount; ++i)
                {
                    // Lit LEDs 0 to 14 use look 1, 15 to 18 look 2 and 19 to 21 look 3; look 0 is
                    // the unlit one.
                    const size_t look = !on ? 0u : (i >= 19 ? 3u : (i >= 15 ? 2u : 1u));
                    const auto& led = meterLedImages[look];
                    if (led.isValid())
                        lg.drawImage(led, {area.getX() + column, ledTop(area, i), 7.0f, 5.0f},
                                     juce::RectanglePlacement::stretchToFit);
                }
            (on ? art.lit : art.unlit) = image;
        }
    }

    // The lit LEDs are the bottom `lit` ones: split between LED lit - 1 and
    // LED lit, in the gap between them.
    const int lit = litLeds(level);
    // With 14 lit on the input meter, LED 13 starts at 241.9 and LED 14 ends at 240.7, so the
    // split at 241.3 cuts neither. With none or all lit it moves to the edge of the clip and one
    // band is empty.
    const float splitUnits =
        lit <= 0 ? clip.getBottom() : (lit >= ledCount ? clip.getY() : ledTop(area, lit - 1) - 0.6f);
    const int split = juce::roundToInt(splitUnits * s);
    const auto bounds = (clip * s).getSmallestIntegerContainer();
    // This undoes the physical scale and the origin, so each image pixel lands on one physical
    // pixel.
    const auto place = juce::AffineTransform::scale(1.0f / physical)
                           .translated((float) art.origin.x / physical, (float) art.origin.y / physical);
    for (const bool on : {false, true})
    {
        // Both bands use the same split, so they meet without a gap or an overlap.
        const auto band = on ? bounds.withTop(std::max(bounds.getY(), split))
                             : bounds.withBottom(std::min(bounds.getBottom(), split));
        if (band.isEmpty())
            continue;
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(band);
        g.drawImageTransformed(on ? art.lit : art.unlit, place);
    }
}

void RozuraZurAudioProcessorEditor::paintOverChildren(juce::Graphics& g)
{
    // The display is painted after the children, so overlays that carry this property are cut out
    // of the clip; otherwise the text would cover them.
    for (auto* child : getChildren())
        if (child->isVisible() && (bool) child->getProperties().getWithDefault("rezazuServiceOverlay", false))
            g.excludeClipRegion(child->getBounds());
    if (detailsShown)
        return;
    const float s = std::min((float) getWidth() / 1056.0f, (float) getHeight() / 510.0f);
    if (!g.clipRegionIntersects(
            displayArea.transformedBy(juce::AffineTransform::scale(s)).getSmallestIntegerContainer()))
        return;
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::scale(s));
    drawCharacterDisplay(g);
}

void RozuraZurAudioProcessorEditor::drawCharacterDisplay(juce::Graphics& g)
{
    // A negative shownModel means that no tick has set it yet, and the parameter is read directly.
    // Both paths end in 0..7, the range of characterNames.
    const int shown =
        shownModel >= 0 ? std::min(shownModel, 7) : juce::jlimit(0, 7, juce::roundToInt(readParameter("model")));
    // Without a previous model it equals the shown one, so the first name appears at once and not
    // through a fade.
    const int prev = previousModel >= 0 ? std::min(previousModel, 7) : shown;
    // The clip stays reduced after the return; the caller's saved state restores it.
    g.reduceClipRegion(displayArea.toNearestInt());

    const auto core = pre::colours::cyan.brighter(0.28f);
    const auto drawText = [&](const juce::String& text, float intensity)
    {
        if (intensity <= 0.001f || text.isEmpty())
            return;
        const int n = text.length();
        // Each character takes six columns and the last needs no spacer. Nine characters are 53
        // columns, so the text starts 79.5 units left of the centre.
        const float x0 = displayArea.getCentreX() - dotPitch * (float) (6 * n - 1) / 2.0f;
        // This gives 367.63, the same top as the unlit grid, so the lit rows cover the unlit ones.
        const float y0 = displayArea.getCentreY() - (6.0f * dotPitch + dotDiameter) / 2.0f;
        const auto halo = pre::colours::cyan.withAlpha(0.13f * intensity);
        const auto lit = core.withAlpha(0.94f * intensity);
        for (int m = 0; m < n; ++m)
        {
            const auto c = text[m];
            // Characters outside ASCII are drawn as a space and keep their width.
            const auto& glyph = matrixGlyph(c >= 0 && c < 128 ? (char) c : ' ');
            for (int j = 0; j < matrixGlyphHeight; ++j)
                for (int q = 0; q < matrixGlyphWidth; ++q)
                {
                    if (!matrixDot(glyph, j, q))
                        continue;
                    const float x = x0 + (float) (6 * m + q) * dotPitch;
                    const float y = y0 + (float) j * dotPitch;
                    g.setColour(halo);
                    // The halo is 2.94 across, just under the pitch of 3, so halos of neighbouring
                    // dots do not touch.
                    g.fillEllipse(x - 0.2f * dotPitch, y - 0.2f * dotPitch, dotDiameter + 0.4f * dotPitch,
                                  dotDiameter + 0.4f * dotPitch);
                    g.setColour(lit);
                    g.fillEllipse(x, y, dotDiameter, dotDiameter);
                }
        }
    };

    if (prev != shown)
    {
        // After the fade the two models still differ, but the transition is 1: the old name has
        // intensity 0 and is skipped, the new one is at full strength.
        const auto [fadeOut, fadeIn] = crossfadeIntensities(modelTransition);
        drawText(characterNames[(size_t) prev], fadeOut);
        drawText(characterNames[(size_t) shown], fadeIn);
    }
    else
        drawText(characterNames[(size_t) shown], 1.0f);
}
