/*
 * Tints the grey pixels of artwork and keeps one tinted copy per source image. image() searches
 * the cache and, on a miss, clones the pixels and runs tintMetal over them; tint() applies the
 * same rule to a single colour. Cache entries do not record their set, so select() must empty the
 * cache whenever the set changes.
 */
#include "ColourSets.h"

#include <algorithm>
#include <optional>

namespace rezazu
{
namespace
{
float clamp01(float v) noexcept
{
    return std::clamp(v, 0.0f, 1.0f);
}

/** The tinted colour, or nothing when the pixel is outside the metal range
    (weight 0) and must be left exactly as it is. */
std::optional<juce::Colour> tintMetal(juce::Colour colour, const ColourSets::Profile& profile) noexcept
{
    const float r = colour.getRed() / 255.0f;
    const float g = colour.getGreen() / 255.0f;
    const float b = colour.getBlue() / 255.0f;

    const float lum = (r + g + b) / 3.0f;
    const float chroma = std::max({r, g, b}) - std::min({r, g, b});

    const float wDark = clamp01((lum - 0.025f) / 0.075f);  // nothing below 0.025, full from 0.1
    // Full weight up to a chroma of 0.07, none from 0.22.
    const float wGrey = clamp01((0.22f - chroma) / 0.15f); // coloured pixels are left alone
    // Full weight up to a brightness of 0.5, none from 0.65.
    const float wBright = clamp01((0.65f - lum) / 0.15f);  // highlights are left alone
    const float weight = (wDark * wGrey) * wBright;
    if (weight <= 0.0f)
        return std::nullopt;

    // The lift fades from full at black to none at 0.65. Grey 0.3 under Copper has weight 1 and
    // gets a lift of about 0.0097, giving roughly 0.40, 0.27 and 0.21.
    const float lift = clamp01(lum / -0.65f + 1.0f) * profile.lift;
    auto channel = [&](float c, float gain) { return clamp01(c + weight * ((c + lift) * gain - c)); };

    // withAlpha puts the original 8-bit alpha back, whatever the float conversion made of it.
    return juce::Colour::fromFloatRGBA(channel(r, profile.redGain), channel(g, profile.greenGain),
                                       channel(b, profile.blueGain), colour.getFloatAlpha())
        .withAlpha(colour.getAlpha());
}
} // namespace

juce::Colour ColourSets::tint(juce::Colour colour, const Profile& profile) noexcept
{
    return tintMetal(colour, profile).value_or(colour);
}

juce::Image ColourSets::image(const juce::Image& source)
{
    if (current == 0 || !source.isValid())
        return source;

    const auto* pixels = source.getPixelData();
    // Comparing addresses works because each entry holds its source: the pixel data cannot be
    // freed and its address reused by another image.
    for (const auto& entry : cache)
        if (entry.source.getPixelData() == pixels)
            return entry.recoloured;

    // A deep clone, since copying a juce::Image only shares the pixels and the tint would reach
    // the source.
    juce::Image copy(source.getPixelData()->clone());
    const Profile& profile = profiles[(std::size_t) current];
    {
        juce::Image::BitmapData data(copy, juce::Image::BitmapData::readWrite);
        const auto format = copy.getFormat();
        if (format == juce::Image::ARGB || format == juce::Image::RGB)
        {
            for (int y = 0; y < data.height; ++y)
                for (int x = 0; x < data.width; ++x)
                {
                    const auto colour = data.getPixelColour(x, y);
                    if (colour.getAlpha() == 0)
                        continue;
                    if (const auto tinted = tintMetal(colour, profile))
                        data.setPixelColour(x, y, *tinted);
                }
        }
        // Single-channel images store only alpha: they come out unchanged.
    }

    cache.push_back({source, copy});
    return copy;
}

void ColourSets::select(int set)
{
    set = std::clamp(set, 0, numSets - 1);
    if (set == current)
        return;
    current = set;
    cache.clear();
}
} // namespace rezazu
