// The console panels' pictures (tools/picture): every page renders, and the
// panel itself is visible on it, not only the artwork behind: the strip's
// dot-matrix status line and state label in their colours, the selectors'
// amber text, the connect panel's rows.

#include "PictureBook.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using rezazu::pictures::makePictureBook;
using rezazu::pictures::render;

/** Pixels of the area that satisfy a test. */
template <typename Test>
int pixels(const juce::Image& image, juce::Rectangle<int> area, Test&& test)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test(image.getPixelAt(x, y)) ? 1 : 0;
    return count;
}

// Bright pixels of the three text colours, as anti-aliased drawing leaves them.
bool cyanish(juce::Colour c)
{
    return c.getGreen() > 110 && c.getBlue() > 100 && c.getRed() + 50 < c.getGreen();
}
bool amberish(juce::Colour c)
{
    return c.getRed() > 140 && c.getGreen() > 90 && c.getBlue() + 40 < c.getGreen();
}
bool greyish(juce::Colour c)
{
    return c.getRed() > 100 && std::abs(c.getRed() - c.getGreen()) < 20 && std::abs(c.getGreen() - c.getBlue()) < 20;
}

juce::Rectangle<int> scaled(juce::Rectangle<int> reference, int width)
{
    return (reference.toDouble() * ((double) width / 1056.0)).toNearestInt();
}

TEST(ConsolePictures, EveryPageShowsItsPanel)
{
    const auto book = makePictureBook();
    const auto pages = book.matching({"kit-console-"});
    ASSERT_EQ(pages.size(), 31u) << "selector, five strip states, two with a refused console folder, the connect panel "
                                    "and its help at CLOSE at three sizes, and its help at a PROTECT box";

    for (const auto* page : pages)
    {
        SCOPED_TRACE(page->name);
        const auto image = render(*page, 1.0f);
        juce::String why;
        ASSERT_TRUE(rezazu::pictures::looksDrawn(image, why)) << why;

        if (page->name.startsWith("kit-console-strip-"))
        {
            const int w = image.getWidth();
            EXPECT_GT(pixels(image, scaled({305, 388, 446, 19}, w), cyanish), 100) << "status line dots";
            const auto state = scaled({602, 104, 99, 34}, w);
            // A refused shared folder with a private one in use leaves a
            // working console, processing.
            const bool processing = page->name.contains("-processed-") || page->name.contains("-folder-refused-");
            const auto colour = processing ? cyanish : page->name.contains("-original-") ? amberish : greyish;
            EXPECT_GT(pixels(image, state, colour), 20) << "state label";
        }
        else if (page->name.startsWith("kit-console-selector-"))
            EXPECT_GT(pixels(image, image.getBounds().removeFromLeft(image.getWidth() / 2), amberish), 200);
        else
            EXPECT_GT(pixels(image, image.getBounds(), cyanish), 200) << "ticks and model labels";
    }
}
} // namespace
