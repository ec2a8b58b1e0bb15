#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace rezazu
{
/** The user's colour set: recolours the grey metal parts of the surface
    artwork with one of five metal tints, leaving near-black, highlights and
    every saturated colour (signals, lamps, legends) unchanged. Each editor
    owns one and passes its surface images through image() before drawing.

    Message thread only. Not copyable. */
class ColourSets
{
public:
    /** Per-channel gains and a lift towards lighter metal. */
    struct Profile
    {
        float redGain;
        float greenGain;
        float blueGain;
        float lift;
    };

    static constexpr int numSets = 5;

    /** The five sets: Original, Copper, Bronze, Champagne, Silver. */
    static constexpr std::array<Profile, numSets> profiles{{
        {1.0f, 1.0f, 1.0f, 0.0f},
        {1.28f, 0.88f, 0.68f, 0.018f},
        {1.10f, 1.00f, 0.70f, 0.0f},
        {1.12f, 1.05f, 0.89f, 0.17f},
        {0.92f, 1.04f, 1.16f, 0.14f},
    }};

    /** The labels of the sets, as the options page lists them. */
    static constexpr std::array<const char*, numSets> labels{"Original", "Copper", "Bronze", "Champagne", "Silver"};

    ColourSets() = default;
    ColourSets(const ColourSets&) = delete;
    ColourSets& operator=(const ColourSets&) = delete;

    /** The artwork to draw for the current set: the source itself under set 0
        or for a null image, else a tinted copy made once per source image
        (keyed by the identity of its pixel data) and kept until the set
        changes. Returned by value: a juce::Image is a reference-counted
        handle, so the result stays valid whatever the cache does later. */
    juce::Image image(const juce::Image& source);

    /** Selects a set, clamped to 0..4. A different set empties the cache;
        the set already in use keeps it. */
    void select(int set);

    int getCurrent() const noexcept { return current; }

    /** Number of tinted copies held (for tests and diagnostics). */
    std::size_t cachedImages() const noexcept { return cache.size(); }

    /** Tints one unpremultiplied colour with a profile (the per-pixel rule of
        image(); alpha is kept). */
    static juce::Colour tint(juce::Colour colour, const Profile& profile) noexcept;

private:
    struct Entry
    {
        juce::Image source;     // keeps the artwork's pixel data alive
        juce::Image recoloured; // private deep copy tinted with the current set
    };

    int current = 0;
    std::vector<Entry> cache;
};
} // namespace rezazu
