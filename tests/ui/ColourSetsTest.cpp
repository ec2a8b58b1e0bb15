/*
 * Checks how ColourSets recolours images: which pixels it tints and by how much, and when a tinted
 * copy is reused, rebuilt or not made at all. Most tests build a small uniform image, choose a set
 * with select(), pass the image through image() and read back a pixel, the pixel-data pointer or
 * the cache count. Colour results are compared either with the untouched source or with a separate
 * double-precision calculation of the tint. Each test makes its own ColourSets, so no selection or
 * cache carries over between tests.
 */
#include "UiTestSupport.h"

#include <ui/ColourSets.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
using rezazu::ColourSets;

juce::Image solid(juce::Colour colour, int size = 4, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image(format, size, size, true);
    image.clear(image.getBounds(), colour);
    return image;
}

/** The tint rule written out in double precision, for comparison. */
juce::Colour referenceTint(juce::Colour c, const ColourSets::Profile& p)
{
    // Works on 0 to 1 channel values; luminance is the plain mean of the three, and chroma is the
    // largest minus the smallest.
    const double r = c.getRed() / 255.0, g = c.getGreen() / 255.0, b = c.getBlue() / 255.0;
    const double lum = (r + g + b) / 3.0;
    const double chroma = std::max({r, g, b}) - std::min({r, g, b});
    auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    // The weight is a product of three ramps, so any one at zero leaves the pixel alone. Luminance
    // fades in from 0.025 to 0.1 and out from 0.5 to 0.65; chroma fades out from 0.07 to 0.22.
    // Grey 128 has luminance 0.502 and chroma 0, giving 1 * 1 * 0.987.
    const double weight = clamp((lum - 0.025) / 0.075) * clamp((0.22 - chroma) / 0.15) * clamp((0.65 - lum) / 0.15);
    if (weight <= 0.0)
        return c;
    // The lift shrinks linearly from the full p.lift at black to nothing at luminance 0.65; grey
    // 38 (0.149) gets about 0.77 of it.
    const double lift = clamp(lum / -0.65 + 1.0) * p.lift;
    auto channel = [&](double v, double gain)
    {
        // Blends from v towards (v + lift) * gain by the weight: 0 would keep v, 1 gives the fully
        // toned value.
        const double out = clamp(v + weight * ((v + lift) * gain - v));
        return (juce::uint8) std::lround(out * 255.0);
    };
    return juce::Colour(channel(r, p.redGain), channel(g, p.greenGain), channel(b, p.blueGain), c.getAlpha());
}

TEST(ColourSets, ImageIsReturnedByValueSoLaterInsertionsLeaveItValid)
{
    ColourSets sets;
    juce::Image source = solid(juce::Colour(0xff808080u));
    static_assert(std::is_same_v<decltype(sets.image(source)), juce::Image>,
                  "a reference into the cache would dangle once the cache grows");

    sets.select(1);
    const juce::Image first = sets.image(source);
    const auto expected = first.getPixelAt(0, 0);

    // Holding the sources here keeps their pixel data alive, so no later image can reuse an
    // address and be taken for an earlier one.
    std::vector<juce::Image> others;
    for (int i = 0; i < 64; ++i) // enough insertions to reallocate the cache several times
    {
        others.push_back(solid(juce::Colour::greyLevel((float) i / 200.0f)));
        (void) sets.image(others.back());
    }

    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first.getPixelAt(0, 0), expected);
    EXPECT_EQ(sets.image(source).getPixelData(), first.getPixelData()); // still the cached copy
    // The first source plus the 64 greys, with the repeated lookup adding nothing.
    EXPECT_EQ(sets.cachedImages(), 65u);
}

TEST(ColourSets, SetZeroReturnsTheSourceItselfAndCachesNothing)
{
    // No select() call here: a new object is expected to start at set 0.
    ColourSets sets;
    const auto source = solid(juce::Colour(0xff606060u));
    EXPECT_EQ(sets.image(source).getPixelData(), source.getPixelData());
    EXPECT_EQ(sets.cachedImages(), 0u);

    sets.select(2);
    EXPECT_TRUE(sets.image(juce::Image()).isNull());
    EXPECT_EQ(sets.cachedImages(), 0u);
}

TEST(ColourSets, CacheIsKeptForTheSameSetAndEmptiedForAnother)
{
    ColourSets sets;
    const auto source = solid(juce::Colour(0xff707070u));

    sets.select(3);
    const auto firstCopy = sets.image(source);
    EXPECT_NE(firstCopy.getPixelData(), source.getPixelData());
    EXPECT_EQ(sets.cachedImages(), 1u);

    sets.select(3);
    EXPECT_EQ(sets.cachedImages(), 1u);
    EXPECT_EQ(sets.image(source).getPixelData(), firstCopy.getPixelData());

    sets.select(2);
    EXPECT_EQ(sets.cachedImages(), 0u);
    const auto secondCopy = sets.image(source);
    // firstCopy still holds its pixels, so a differing pointer proves a new copy and not recycled
    // memory.
    EXPECT_NE(secondCopy.getPixelData(), firstCopy.getPixelData());
    EXPECT_EQ(sets.cachedImages(), 1u);
}

TEST(ColourSets, SelectClampsToTheFiveSets)
{
    struct Case
    {
        int asked, selected;
    };
    for (const auto c : {Case{-1, 0}, Case{-50, 0}, Case{0, 0}, Case{4, 4}, Case{9, 4}, Case{2, 2}})
    {
        ColourSets sets;
        sets.select(c.asked);
        EXPECT_EQ(sets.getCurrent(), c.selected) << c.asked;
    }
}

TEST(ColourSets, CacheIsKeyedByPixelDataNotByHandleOrContent)
{
    ColourSets sets;
    sets.select(4);
    const auto artwork = solid(juce::Colour(0xff505050u));
    const juce::Image sameData = artwork; // a second handle to the same pixels
    // Equal pixels in separate storage: a cache keyed by content would return the first copy
    // again.
    const auto deepCopy = artwork.createCopy();

    const auto a = sets.image(artwork);
    const auto b = sets.image(sameData);
    EXPECT_EQ(a.getPixelData(), b.getPixelData());
    EXPECT_EQ(sets.cachedImages(), 1u);

    const auto c = sets.image(deepCopy);
    EXPECT_NE(c.getPixelData(), a.getPixelData());
    EXPECT_EQ(sets.cachedImages(), 2u);
    EXPECT_EQ(c.getPixelAt(0, 0), a.getPixelAt(0, 0));
}

TEST(ColourSets, PixelsOutsideTheMetalRangeKeepTheirValuesUnderEverySet)
{
    struct Case
    {
        const char* what;
        juce::Colour colour;
    };
    const Case cases[] = {
        {"fully transparent", juce::Colour(0x00808080u)},
        {"saturated red (chroma above 0.22)", juce::Colour(0xffd02020u)},
        {"cyan lamp", juce::Colour(0xff4aded8u)},
        {"grey of luminance 0.7", juce::Colour(0xffb3b3b3u)},
        {"near black (luminance below 0.025)", juce::Colour(0xff040404u)},
        {"white highlight", juce::Colour(0xffffffffu)},
    };
    for (int set = 0; set < ColourSets::numSets; ++set)
        for (const auto& c : cases)
        {
            ColourSets sets;
            sets.select(set);
            const auto source = solid(c.colour);
            // The reference is read back from the image because ARGB storage is premultiplied:
            // 0x00808080 does not come back with its grey channels.
            const auto before = source.getPixelAt(1, 1);
            EXPECT_EQ(sets.image(source).getPixelAt(1, 1), before) << c.what << ", set " << set;
        }
}

TEST(ColourSets, MidGreyUnderCopperWarmsAndKeepsItsAlpha)
{
    const auto& copper = ColourSets::profiles[1];
    ColourSets sets;
    sets.select(1);
    const auto out = sets.image(solid(juce::Colour(0xff808080u))).getPixelAt(2, 2);

    EXPECT_GT(out.getRed(), 128);
    EXPECT_LT(out.getBlue(), 128);
    EXPECT_EQ(out.getAlpha(), 255);
    const auto expected = referenceTint(juce::Colour(0xff808080u), copper);
    EXPECT_NEAR(out.getRed(), expected.getRed(), 1);
    EXPECT_NEAR(out.getGreen(), expected.getGreen(), 1);
    EXPECT_NEAR(out.getBlue(), expected.getBlue(), 1);
}

TEST(ColourSets, EveryProfileMatchesTheReferenceAcrossTheGreyRamp)
{
    // Starts at 1 because set 0 hands back the source without tinting.
    for (int set = 1; set < ColourSets::numSets; ++set)
        for (int level = 0; level <= 255; level += 5)
        {
            const auto grey = juce::Colour((juce::uint8) level, (juce::uint8) level, (juce::uint8) level);
            const auto got = ColourSets::tint(grey, ColourSets::profiles[(std::size_t) set]);
            const auto want = referenceTint(grey, ColourSets::profiles[(std::size_t) set]);
            EXPECT_NEAR(got.getRed(), want.getRed(), 1) << "set " << set << " level " << level;
            EXPECT_NEAR(got.getGreen(), want.getGreen(), 1) << "set " << set << " level " << level;
            EXPECT_NEAR(got.getBlue(), want.getBlue(), 1) << "set " << set << " level " << level;
        }
}

TEST(ColourSets, ChampagneAndSilverLiftDarkMetal)
{
    for (const int set : {3, 4})
    {
        const auto dark = juce::Colour(0xff262626u);
        const auto out = ColourSets::tint(dark, ColourSets::profiles[(std::size_t) set]);
        EXPECT_GT(out.getBrightness(), dark.getBrightness()) << set;
    }
}

TEST(ColourSets, TranslucentPixelsKeepTheirAlphaAndSingleChannelImagesAreUnchanged)
{
    ColourSets sets;
    sets.select(1);
    const auto translucent = sets.image(solid(juce::Colour(0x80606060u))).getPixelAt(0, 0);
    // Premultiplied 8-bit storage rounds translucent colours, so the test checks the order of red
    // and blue, not exact values.
    EXPECT_NEAR(translucent.getAlpha(), 0x80, 1);
    EXPECT_GT(translucent.getRed(), translucent.getBlue());

    juce::Image mask(juce::Image::SingleChannel, 4, 4, true);
    mask.clear(mask.getBounds(), juce::Colour(0x80ffffffu));
    const auto before = mask.getPixelAt(1, 1);
    EXPECT_EQ(sets.image(mask).getPixelAt(1, 1), before);
}

TEST(ColourSets, SourceArtworkIsNeverModified)
{
    ColourSets sets;
    sets.select(1);
    const auto source = solid(juce::Colour(0xff707070u));
    (void) sets.image(source);
    // Image handles share pixels, so a tint done in place would show through source here.
    EXPECT_EQ(source.getPixelAt(0, 0), juce::Colour(0xff707070u));
}
} // namespace
