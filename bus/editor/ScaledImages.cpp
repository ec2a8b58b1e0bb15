/*
 * Serves artwork at the pixel size it is shown at. draw turns an area into device pixels, gets an
 * image of that size from get, which resamples on a cache miss, and maps it back onto the area.
 */
#include "ScaledImages.h"

namespace rezazu::bus
{
juce::Image ScaledImages::get(const juce::Image& source, int width, int height)
{
    if (!source.isValid())
        return {};
    width = std::max(1, width);
    height = std::max(1, height);
    if (source.getWidth() == width && source.getHeight() == height)
        return source;
    // Pixel data is compared by address. The entry holds its source, so that address cannot be
    // reused while the entry lives.
    for (const auto& e : entries)
        if (e.width == width && e.height == height && e.source.getPixelData() == source.getPixelData())
            return e.scaled;
    if (entries.size() >= 64)
        entries.clear();
    entries.push_back({source, width, height, source.rescaled(width, height, juce::Graphics::highResamplingQuality)});
    return entries.back().scaled;
}

void ScaledImages::draw(juce::Graphics& g, const juce::Image& source, juce::Rectangle<float> area,
                        const juce::AffineTransform& extra)
{
    if (!source.isValid() || area.isEmpty())
        return;
    const float physical = std::max(0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int w = juce::roundToInt(area.getWidth() * physical);
    const int h = juce::roundToInt(area.getHeight() * physical);
    const auto image = get(source, w, h);
    // Scaling by the image's real size absorbs the rounding: a width of 100.3 at scale 1.5 gives
    // 150 pixels, drawn at 100.3 / 150.
    g.drawImageTransformed(image, juce::AffineTransform::scale(area.getWidth() / (float) image.getWidth(),
                                                               area.getHeight() / (float) image.getHeight())
                                      .translated(area.getX(), area.getY())
                                      .followedBy(extra));
}
} // namespace rezazu::bus
