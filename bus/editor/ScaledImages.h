#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace rezazu::bus
{
/** Artwork resampled once to the pixel size it is drawn at, so that a paint
    on every timer tick copies small images instead of filtering large ones.
    Keyed by the source's pixel data and the target size; a handful of sizes
    per image are in use at a time (one per interface size and display
    scale), and the cache starts over when it holds more than 64. Message
    thread only. */
class ScaledImages
{
public:
    /** The source resampled to width x height (at least 1 x 1); the source
        itself when it already has that size; a null image for a null source. */
    juce::Image get(const juce::Image& source, int width, int height);

    /** Draws the source stretched into area (in g's coordinates), resampled
        once for the device pixels it covers. */
    void draw(juce::Graphics& g, const juce::Image& source, juce::Rectangle<float> area,
              const juce::AffineTransform& extra = {});

    std::size_t size() const noexcept { return entries.size(); }

private:
    struct Entry
    {
        juce::Image source;
        int width, height;
        juce::Image scaled;
    };
    std::vector<Entry> entries;
};
} // namespace rezazu::bus
