// Everything of the editor that is not a child component: surface, meters,
// scoreboard, legends, options background, header, emblem and title.
#include "Decibels.h"
#include "PluginEditor.h"

#include <ui/EditorGeometry.h>
#include <ui/Fonts.h>
#include <ui/Palette.h>
#include <ui/PanelLegends.h>

#include <cmath>

namespace
{
using namespace rezazu;

/** A scoreboard reading: a value that is not finite reads as the value of
    silence, as the processor shows it before any audio. */
float shown(const std::atomic<float>& value, float silence) noexcept
{
    const float v = value.load(std::memory_order_acquire);
    return std::isfinite(v) ? v : silence;
}

juce::String loudness(float lufs)
{
    // Anything at or below -90 prints as "-inf LUFS", so the -100 that paintScoreboard substitutes
    // for a reading that is not finite never shows as a number.
    return (lufs <= -90.0f ? juce::String("-inf") : bus::fixed(lufs, 1)) + " LUFS";
}

juce::String correlationText(float correlation)
{
    // Zero and positive values get an explicit "+". A negative value brings its own sign from the
    // number formatting.
    return juce::String(correlation >= 0.0f ? "+" : "") + bus::fixed(correlation, 2);
}

float meterDb(float v) noexcept
{
    return v > 0.0f ? std::max(20.0f * std::log10(v), -60.0f) + 60.0f : 0.0f;
}

// Number of lit segments out of 20, linear in decibels at 3 dB each. A level of 0.1 is 40 of 60
// dB, so 13.3 rounds to 13.
int litSegments(float v) noexcept
{
    return juce::roundToInt(juce::jlimit(0.0f, 1.0f, meterDb(v) / 60.0f) * 20.0f);
}
} // namespace

// Turns one channel's linear levels into segment numbers for drawMeter. The two lit values are
// counts from 0 to 20, while the hold is an index from 0 to 19, hence its factor of 19. A hold of
// 1.0 gives 19, the top segment. A silent hold still gives index 0, so the caller has to decide
// whether to draw it.
DuzavuRevAudioProcessorEditor::MeterCounts DuzavuRevAudioProcessorEditor::meterCounts(float peak, float rms,
                                                                                      float hold) noexcept
{
    // Has to run before the conversion to segments, since rounding a NaN to an integer has no
    // defined result.
    const auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    const int holdIndex =
        juce::jlimit(0, 19, juce::roundToInt(juce::jlimit(0.0f, 1.0f, meterDb(finite(hold)) / 60.0f) * 19.0f));
    return {litSegments(finite(peak)), litSegments(finite(rms)), holdIndex};
}

// Builds label and value text for one scoreboard page without drawing. The array order is the left
// to right order on screen. A page outside 0 to 2 is clamped, and page 0 is served by the default
// branch.
std::array<DuzavuRevAudioProcessorEditor::ScoreboardCell, 4>
DuzavuRevAudioProcessorEditor::scoreboardCells(int page, const ScoreboardReadings& r)
{
    switch (juce::jlimit(0, 2, page))
    {
        case 1:
            return {{{"LUFS M", loudness(r.loudnessMomentary)},
                     {"LUFS S", loudness(r.loudnessShortTerm)},
                     {"LUFS I", loudness(r.loudnessIntegrated)},
                     {"GR", bus::fixed(r.gainReductionDb, 1) + " dB"}}};
        case 2:
            return {{{"CORR", correlationText(r.correlation)},
                     {"WIDTH", bus::decibels(r.stereoWidthDb, 1)},
                     {"BALANCE", bus::decibels(r.balanceDb, 1)},
                     {"PRE LINK", r.preLink >= 1 ? juce::String(r.preLink) : juce::String("LOCAL")}}};
        default:
            return {{{"MAX PEAK", bus::fixed(r.maxPeakDb, 1) + " dBFS"},
                     {"RMS", bus::decibels(r.rmsDb, 1)},
                     {"CREST", bus::fixed(r.crestDb, 1) + " dB"},
                     {"CORR", correlationText(r.correlation)}}};
    }
}

// Draws an image over the whole editor in logical coordinates, whatever its pixel size: art 2112
// wide in an editor 1056 wide is scaled by 0.5. Width and height scale separately, so art of
// another aspect ratio is distorted rather than cropped. An invalid image draws nothing.
void DuzavuRevAudioProcessorEditor::drawStretched(juce::Graphics& g, const juce::Image& image, bool tinted)
{
    if (!image.isValid())
        return;
    const auto& art = tinted ? colourSets.image(image) : image;
    // Keeps a zero width or height out of the divisions below.
    if (art.getWidth() < 1 || art.getHeight() < 1)
    {
        g.drawImageAt(art, 0, 0);
        return;
    }
    g.drawImageTransformed(art, juce::AffineTransform::scale((float) getWidth() / (float) art.getWidth(),
                                                             (float) getHeight() / (float) art.getHeight()));
}

// Renders the parts that change rarely, at device resolution, into two images, so that the repaint
// on each timer tick mostly copies pixels. The comparison below is the cache key. Anything new
// that alters these pictures must join it, or the old picture stays on screen.
void DuzavuRevAudioProcessorEditor::updatePaintCache(float physicalScale)
{
    auto& c = paintCache;
    if (c.width == getWidth() && c.height == getHeight() && c.scale == physicalScale &&
        c.colourSet == colourSets.getCurrent() && c.options == optionsVisible && c.background.isValid())
        return;
    // Also drops the old header image, so a header without ink stays invalid and paint skips it.
    c = {};
    c.width = getWidth();
    c.height = getHeight();
    c.scale = physicalScale;
    c.colourSet = colourSets.getCurrent();
    c.options = optionsVisible;
    // Device pixels, not logical units: a width of 1056 at scale 1.5 gives 1584. The minimum of 1
    // keeps the image valid while the editor has no size yet.
    const int w = std::max(1, juce::roundToInt((float) getWidth() * physicalScale));
    const int h = std::max(1, juce::roundToInt((float) getHeight() * physicalScale));

    // The image is created without clearing, so the fillAll below must come before any other
    // drawing.
    c.background = juce::Image(juce::Image::RGB, w, h, false);
    {
        juce::Graphics g(c.background);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.addTransform(juce::AffineTransform::scale(physicalScale));
        g.fillAll(juce::Colour(0xff050809u));
        drawStretched(g, surfaceImages[(size_t) juce::jlimit(0, 2, layoutIndex)], true);
        if (!optionsVisible)
            paintLegends(g);
        else
        {
            drawStretched(g, optionsBayImage, true);
            // Added after the options bay, because drawStretched works in editor units while the
            // title box uses a layout 1056 units wide. The box is centred in it: 430 plus half of
            // 196 is 528, half of 1056.
            g.addTransform(juce::AffineTransform::scale((float) getWidth() / 1056.0f));
            g.setColour(hardware::ivory);
            g.setFont(ui::font(ui::TextRole::legend, 16.0f, true));
            g.drawText("OPTIONS", juce::Rectangle<float>(430.0f, 99.0f, 196.0f, 30.0f), juce::Justification::centred,
                       true);
        }
    }

    // A separate layer, because the header goes on top of the live meters and scoreboard. It
    // starts fully transparent, which lets the scan below find ink by its alpha.
    juce::Image header(juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g(header);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.addTransform(juce::AffineTransform::scale(physicalScale));
        paintHeaderAndTitle(g);
    }
    // Only the rail has ink: keep the rows and columns that do.
    const juce::Image::BitmapData pixels(header, juce::Image::BitmapData::readOnly);
    // The limits start inside out, so a header without a single visible pixel fails the test after
    // the loop and is not kept.
    int top = h, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (pixels.getPixelColour(x, y).getAlpha() != 0)
            {
                top = std::min(top, y);
                // Rows are visited from top to bottom, so the latest row with ink is also the
                // lowest and needs no comparison. Columns restart on each row and do need one.
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    if (bottom >= top && right >= left)
    {
        c.headerOrigin = {left, top};
        // Both edges are inclusive, hence the +1: columns 10 to 19 are 10 wide. The clipped image
        // refers to the full header's pixels instead of copying them.
        c.header = header.getClippedImage({left, top, right - left + 1, bottom - top + 1});
    }
}

// Paints back to front: cached background, live meters and scoreboard, cached header, then the
// emblem. The emblem stays out of the cache because the timer advances it on each tick.
void DuzavuRevAudioProcessorEditor::paint(juce::Graphics& g)
{
    // The lower bound keeps the 1.0f / physical below finite.
    const float physical = std::max(0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    updatePaintCache(physical);
    const auto& c = paintCache;
    {
        juce::Graphics::ScopedSaveState state(g);
        // The cache is already in device pixels. Undoing the context's scale puts one cached pixel
        // on one device pixel, with no second resampling.
        g.addTransform(juce::AffineTransform::scale(1.0f / physical));
        g.drawImageAt(c.background, 0, 0);
    }

    if (!optionsVisible)
    {
        const auto& areas = layouts[(size_t) juce::jlimit(0, 2, layoutIndex)].areas;
        drawMeter(g, areas[bus::layout::inputMeter], inputPeakLevels, inputRmsLevels, inputPeakHolds);
        drawMeter(g, areas[bus::layout::outputMeter], outputPeakLevels, outputRmsLevels, outputPeakHolds);
        paintScoreboard(g, areas[bus::layout::scoreboard]);
    }

    if (c.header.isValid())
    {
        juce::Graphics::ScopedSaveState state(g);
        g.addTransform(juce::AffineTransform::scale(1.0f / physical));
        g.drawImageAt(c.header, c.headerOrigin.x, c.headerOrigin.y);
    }
    const auto& rail = hardware::mixHeaderRailLayout(getWidth());
    emblem.draw(g, rail.areas[0].toFloat(), aliveButton.getToggleState() ? 1.0f : 0.0f);
}

// Runs only while the background cache is being built, so a legend that should change at run time
// needs a new entry in the cache key.
void DuzavuRevAudioProcessorEditor::paintLegends(juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::scale((float) getWidth() / 1056.0f));
    g.setColour(hardware::ivory);
    for (const auto& legend : vizeziMainLegends(false))
    {
        g.setFont(ui::font(ui::TextRole::legend, legend.size, true));
        g.drawText(legend.text, legend.area, juce::Justification::centred, true);
    }
}

void DuzavuRevAudioProcessorEditor::paintHeaderAndTitle(juce::Graphics& g)
{
    const int w = getWidth();
    // Picks header art by editor width: up to 1099 the first image, 1100 to 1499 the second, from
    // 1500 the third.
    drawStretched(g, optionsHeaderImages[w > 1499 ? 2u : (w > 1099 ? 1u : 0u)], true);

    const auto& rail = hardware::mixHeaderRailLayout(w);
    const float t = (float) rail.width / 1056.0f;
    const auto title = rail.areas[1];
    // Splits the title area in two: the product name takes up to 29 scaled units at the top and
    // the credit line gets the rest. The minimum stops the first part from being taller than the
    // area itself.
    const int th = std::min(title.getHeight(), juce::roundToInt(29.0f * t));
    g.setColour(hardware::ivory.withAlpha((juce::uint8) 0xf0));
    g.setFont(ui::font(ui::TextRole::legend, 28.0f * t, true));
    g.drawFittedText("BUS", title.withHeight(th), juce::Justification::centredLeft, 1, 0.92f);
    g.setColour(hardware::ivory.withAlpha((juce::uint8) 0xc7));
    g.setFont(ui::font(ui::TextRole::body, 11.5f * t, false));
    g.drawFittedText("Designed by Dezeza Dodar", title.withTrimmedTop(th), juce::Justification::centredLeft, 1, 0.95f);
}

// Reads the processor's values afresh on each paint, lets scoreboardCells turn them into text, and
// lays out four equal cells.
void DuzavuRevAudioProcessorEditor::paintScoreboard(juce::Graphics& g, juce::Rectangle<int> area)
{
    const float view = readParameter("meterview");
    // The check comes before rounding, so a parameter that is not finite selects page 0.
    const int page = std::isfinite(view) ? juce::jlimit(0, 2, juce::roundToInt(view)) : 0;
    auto& p = busProcessor;
    // The values are positional and must keep the field order of ScoreboardReadings. The link
    // count is the exception to the fresh reads: it is the copy updateMeters took on the last
    // tick.
    const ScoreboardReadings readings{shown(p.maxPeakDb, -100.0f),
                                      shown(p.rmsDb, -100.0f),
                                      shown(p.crestDb, 0.0f),
                                      shown(p.correlation, 1.0f),
                                      shown(p.loudnessMomentary, -100.0f),
                                      shown(p.loudnessShortTerm, -100.0f),
                                      shown(p.loudnessIntegrated, -100.0f),
                                      shown(p.gainReductionDb, 0.0f),
                                      shown(p.stereoWidthDb, -100.0f),
                                      shown(p.balanceDb, 0.0f),
                                      preLinkShown};
    const auto cells = scoreboardCells(page, readings);

    const float s = (float) getWidth() / 1056.0f;
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const int cellWidth = juce::roundToInt((float) w / 4.0f);
    const auto labelFont = ui::font(ui::TextRole::legend, 16.0f * s, true);
    const auto valueFont = ui::font(ui::TextRole::numeric, 21.0f * s, true);
    for (int k = 0; k < 4; ++k)
    {
        // Each cell starts at its own rounded fraction of the width, so rounding errors do not add
        // up. With a width of 403 the last cell starts at 302, where adding the rounded cell width
        // of 101 three times would give 303.
        const int cellX = x + juce::roundToInt((float) (k * w) / 4.0f);
        const juce::Rectangle<int> labelBox{cellX, y + juce::roundToInt(0.08f * (float) h), cellWidth,
                                            juce::roundToInt(0.43f * (float) h)};
        const juce::Rectangle<int> valueBox{cellX, y + juce::roundToInt(0.48f * (float) h), cellWidth,
                                            juce::roundToInt(0.40f * (float) h)};
        g.setColour(hardware::ivory);
        g.setFont(labelFont);
        g.drawFittedText(cells[(size_t) k].label, labelBox, juce::Justification::centred, 1, 0.92f);
        // Amber is reserved for MAX PEAK, the first cell of page 0.
        g.setColour(k == 0 && page == 0 ? hardware::amber : hardware::cyan);
        g.setFont(valueFont);
        g.drawFittedText(cells[(size_t) k].value, valueBox, juce::Justification::centred, 1, 0.86f);
    }
}

// Draws one stereo meter from four prepared pictures of a full ladder. For each column it reveals
// slices of them through a clip region, then lays the hold marker on top, so no LED image is
// resampled on an ordinary paint.
void DuzavuRevAudioProcessorEditor::drawMeter(juce::Graphics& g, juce::Rectangle<int> r,
                                              const std::array<float, 2>& peak, const std::array<float, 2>& rms,
                                              const std::array<float, 2>& hold)
{
    const float x = (float) r.getX(), y = (float) r.getY(), w = (float) r.getWidth(), h = (float) r.getHeight();
    const float ix = 0.22f * w, iy = 0.075f * h;
    const float left = x + ix, top = y + iy;
    const float innerW = std::max(w - 2.0f * ix, 0.0f), innerH = std::max(h - 2.0f * iy, 0.0f);
    const float bottom = top + innerH;
    const float columnGap = std::max(0.16f * innerW, 2.0f);
    const float columnW = (innerW - columnGap) / 2.0f;
    const float gap = std::max(0.009f * innerH, 1.0f);
    // Twenty segments and the nineteen gaps between them fill the inner height exactly. A height
    // of 200 gives gaps of 1.8 and segments of 8.29.
    const float segH = (innerH - 19.0f * gap) / 20.0f;
    // When the gaps use up the space, there is nothing to draw and the cached layers are left
    // alone.
    if (columnW <= 0.0f || segH <= 0.0f)
        return;
    // Top edge of segment i, counted upwards from 0 at the bottom.
    const auto segY = [&](int i) { return bottom - (float) (i + 1) * segH - (float) i * gap; };

    // The four looks a segment can have, each drawn once over the whole
    // meter: green in the RMS body (dim), green between RMS and peak
    // (bright), unlit in the RMS body (when RMS reads above peak), unlit.
    const float physical = std::max(0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    auto& art = meterArt;
    // The layers do not depend on the meter's position, so the input and output meters share them
    // while their sizes match. Two different sizes would rebuild the layers on each call.
    if (art.size != juce::Point<int>(r.getWidth(), r.getHeight()) || art.scale != physical || !art.layers[0].isValid())
    {
        art.size = {r.getWidth(), r.getHeight()};
        art.scale = physical;
        const std::array<std::pair<int, float>, 4> looks{{{1, 0.48f}, {1, 0.98f}, {0, 0.48f}, {0, 0.72f}}};
        for (size_t k = 0; k < looks.size(); ++k)
        {
            auto& layer = art.layers[k];
            layer = juce::Image(juce::Image::ARGB, std::max(1, juce::roundToInt(w * physical)),
                                std::max(1, juce::roundToInt(h * physical)), true);
            const auto& led = meterLedImages[(size_t) looks[k].first];
            // Without its LED image a layer stays transparent and the surface shows through.
            if (!led.isValid())
                continue;
            juce::Graphics lg(layer);
            lg.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            // Moves the meter's corner to the origin first and scales afterwards. In the other
            // order the offset would be in the wrong units at any scale but 1.
            lg.addTransform(juce::AffineTransform::translation(-x, -y).scaled(physical));
            lg.setOpacity(looks[k].second);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 20; ++i)
                    lg.drawImage(led, {left + (float) c * (columnW + columnGap), segY(i), columnW, segH},
                                 juce::RectanglePlacement::stretchToFit);
        }
    }

    for (size_t c = 0; c < 2; ++c)
    {
        const auto counts = meterCounts(peak[c], rms[c], hold[c]);
        const float columnX = left + (float) c * (columnW + columnGap);
        // Segments lo..hi-1 of this column in one look.
        const auto band = [&](int lo, int hi, size_t look)
        {
            if (hi <= lo)
                return;
            // Each slice reaches half a gap past its end segments, so neighbouring slices meet
            // between two segments and not inside one.
            const float bandTop = segY(hi - 1) - gap / 2.0f, bandBottom = segY(lo) + segH + gap / 2.0f;
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(juce::Rectangle<float>(columnX - 1.0f, bandTop, columnW + 2.0f, bandBottom - bandTop)
                                   .getSmallestIntegerContainer());
            g.drawImageTransformed(art.layers[look], juce::AffineTransform::scale(1.0f / physical).translated(x, y));
        };
        // The four slices together cover segments 0 to 19. With peak 13 and RMS 9 they are 0 to 8
        // dim, 9 to 12 bright and 13 to 19 unlit, and the second call is empty. With RMS 15 and
        // peak 13 the third call is empty instead.
        const int litPeak = counts.litPeak, litRms = counts.litRms;
        band(0, std::min(litRms, litPeak), 0);  // RMS body, lit
        band(litPeak, litRms, 2);               // RMS above peak: unlit, dim
        band(litRms, litPeak, 1);               // between RMS and peak, bright
        band(std::max(litRms, litPeak), 20, 3); // unlit

        const int i = counts.holdIndex;
        // 0.001 is the -60 dB floor of the scale. Without this test the marker would sit on the
        // bottom segment during silence, because the hold index cannot go below 0.
        if (std::isfinite(hold[c]) && hold[c] > 0.001f)
        {
            const float hx = 0.06f * columnW, hy = std::max(0.12f * segH, 0.0f);
            g.setColour(hardware::amber.withAlpha((juce::uint8) 0xf5));
            g.fillRoundedRectangle(columnX + hx, segY(i) + hy, std::max(columnW - 2.0f * hx, 0.0f),
                                   std::max(segH - 2.0f * hy, 0.0f), 1.0f);
        }
    }
}
