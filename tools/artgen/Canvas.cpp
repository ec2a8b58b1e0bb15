/*
 * Turns paths given in design units into single-channel masks in pixels, then lays colour on the
 * ARGB image through them. `shade` and `modify` read their per-pixel weight from `coverage`, while
 * the two shadow methods draw a wider mask, blur it and stamp the colour through it. Each mask has
 * its origin at the top left of its own bounds, so a path is scaled to pixels first and then
 * shifted back by that corner.
 */
#include "Canvas.h"

#include <vector>

namespace artgen
{
namespace
{
/** Three passes of a box blur (close to a Gaussian) over a single-channel image. */
void blur(juce::Image& img, int radius)
{
    if (radius < 1)
        return;
    juce::Image::BitmapData d(img, juce::Image::BitmapData::readWrite);
    const int w = d.width, h = d.height;
    std::vector<int> line((size_t) std::max(w, h));
    auto pass = [&](int count, int length, auto&& at)
    {
        for (int i = 0; i < count; ++i)
        {
            // The line is copied first because results are written over pixels that the sliding
            // window still has to read.
            for (int k = 0; k < length; ++k)
                line[(size_t) k] = *at(i, k);
            int sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += line[(size_t) juce::jlimit(0, length - 1, k)];
            // Adding half the span rounds to nearest: radius 2 gives span 5, so a sum of 13
            // becomes (13 + 2) / 5 = 3. Indices past either end repeat the edge pixel.
            const int span = 2 * radius + 1;
            for (int k = 0; k < length; ++k)
            {
                *at(i, k) = (juce::uint8)((sum + span / 2) / span);
                sum += line[(size_t) juce::jlimit(0, length - 1, k + radius + 1)];
                sum -= line[(size_t) juce::jlimit(0, length - 1, k - radius)];
            }
        }
    };
    for (int n = 0; n < 3; ++n)
    {
        pass(h, w, [&](int row, int col) { return d.getPixelPointer(col, row); });
        pass(w, h, [&](int col, int row) { return d.getPixelPointer(col, row); });
    }
}
} // namespace

Canvas::Canvas(int width, int height, float unitScale)
    : image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType())
    , s(unitScale)
    , g(image)
{
}

juce::Image Canvas::coverage(const juce::Path& area, juce::Rectangle<int>& bounds) const
{
    // One extra pixel leaves room for the soft edge. Clipping to the image lets callers index its
    // pixels with these bounds; when nothing is left they get a null image and must test for it.
    bounds = area.getBoundsTransformed(toPixels())
                 .getSmallestIntegerContainer()
                 .expanded(1)
                 .getIntersection(image.getBounds());
    if (bounds.isEmpty())
        return {};
    juce::Image mask(juce::Image::SingleChannel, bounds.getWidth(), bounds.getHeight(), true,
                     juce::SoftwareImageType());
    juce::Graphics mg(mask);
    mg.setColour(juce::Colours::white);
    mg.fillPath(area, toPixels().translated((float) -bounds.getX(), (float) -bounds.getY()));
    return mask;
}

void Canvas::shadow(const juce::Path& area, juce::Colour colour, float radius, juce::Point<float> offset)
{
    const int r = std::max(1, (int) std::lround(radius * s));
    const auto pathPx = area.getBoundsTransformed(toPixels()).getSmallestIntegerContainer();
    // Three passes of radius r / 2 spread at most 1.5 r, or 3 pixels when r is 1, which this
    // margin holds. The bounds are not clipped to the image, so a shape partly outside still blurs
    // correctly.
    const auto bounds = pathPx.expanded(r * 2 + 2);
    juce::Image mask(juce::Image::SingleChannel, bounds.getWidth(), bounds.getHeight(), true,
                     juce::SoftwareImageType());
    {
        juce::Graphics mg(mask);
        mg.setColour(juce::Colours::white);
        mg.fillPath(area, toPixels().translated((float) -bounds.getX(), (float) -bounds.getY()));
    }
    blur(mask, std::max(1, r / 2));
    juce::Graphics pg(image);
    pg.setColour(colour);
    pg.drawImageAt(mask, bounds.getX() + (int) std::lround(offset.x * s),
                   bounds.getY() + (int) std::lround(offset.y * s), true);
}

void Canvas::innerShadow(const juce::Path& area, juce::Colour colour, float radius, juce::Point<float> offset)
{
    const int r = std::max(1, (int) std::lround(radius * s));
    const int ox = (int) std::lround(offset.x * s), oy = (int) std::lround(offset.y * s);
    const auto pathPx = area.getBoundsTransformed(toPixels()).getSmallestIntegerContainer();
    const auto bounds = pathPx.expanded(r * 2 + std::abs(ox) + std::abs(oy) + 2);
    juce::Image mask(juce::Image::SingleChannel, bounds.getWidth(), bounds.getHeight(), true,
                     juce::SoftwareImageType());
    {
        juce::Graphics mg(mask);
        juce::Path outside;
        outside.addRectangle(mask.getBounds().toFloat());
        outside.addPath(area, toPixels().translated((float) -bounds.getX(), (float) -bounds.getY()));
        // Even-odd filling leaves `area` as a hole in the rectangle, so the blur bleeds inwards
        // from the surroundings and the clip below keeps just that part.
        outside.setUsingNonZeroWinding(false);
        mg.setColour(juce::Colours::white);
        mg.fillPath(outside);
    }
    blur(mask, std::max(1, r / 2));
    juce::Graphics pg(image);
    pg.reduceClipRegion(area, toPixels());
    pg.setColour(colour);
    pg.drawImageAt(mask, bounds.getX() + ox, bounds.getY() + oy, true);
}
} // namespace artgen
