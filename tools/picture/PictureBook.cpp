/*
 * Picks registered pages by name prefix, draws one to an image and judges the result by its
 * pixels. The render function builds the component, snapshots it, then hands both to the page's
 * own verify, so a check can read live state and picture together. The two pixel counters look for
 * a given colour or for lit LEDs inside an area, while looksDrawn samples the whole image and
 * needs no knowledge of the page.
 */
#include "PictureBook.h"

#include "WindowSystem.h"

#include <set>

namespace rezazu::pictures
{
void PictureBook::add(Page page)
{
    all.push_back(std::move(page));
}

// The pointers lead into the book's own vector, so a later add can leave them dangling. Pages keep
// the order they were added in, and one that fits several prefixes appears once.
std::vector<const Page*> PictureBook::matching(const juce::StringArray& prefixes) const
{
    std::vector<const Page*> found;
    for (const auto& page : all)
    {
        bool wanted = prefixes.isEmpty();
        for (const auto& prefix : prefixes)
            wanted = wanted || page.name.startsWith(prefix);
        if (wanted)
            found.push_back(&page);
    }
    return found;
}

juce::Image render(const Page& page, float scale, juce::String* problem)
{
    if (page.needsDisplay && !haveDisplay())
        return {};
    auto component = page.make();
    if (component == nullptr || component->getWidth() <= 0 || component->getHeight() <= 0)
        return {};
    auto image = component->createComponentSnapshot(component->getLocalBounds(), true, scale);
    if (problem != nullptr)
        *problem = page.verify ? page.verify(*component, image, scale) : juce::String();
    return image;
}

bool showsText(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int minimumPixels)
{
    auto near = [colour](juce::Colour c)
    {
        // Sums the three channel differences and ignores alpha: 19 off in each gives 57 and
        // matches, 20 in each gives 60 and does not.
        return std::abs(c.getRed() - colour.getRed()) + std::abs(c.getGreen() - colour.getGreen()) +
                   std::abs(c.getBlue() - colour.getBlue()) <
               60;
    };
    int found = 0;
    const auto inside = area.getIntersection(image.getBounds());
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            if (near(image.getPixelAt(x, y)) && ++found >= minimumPixels)
                return true;
    return false;
}

int litLedPixels(const juce::Image& image, juce::Rectangle<int> area)
{
    int lit = 0;
    const auto inside = area.getIntersection(image.getBounds());
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            if (c.getGreen() > 120 && c.getGreen() > c.getRed() + 30)
                ++lit;
        }
    return lit;
}

bool looksDrawn(const juce::Image& image, juce::String& why)
{
    if (!image.isValid())
    {
        why = "no image";
        return false;
    }

    std::set<juce::uint32> colours;
    int opaque = 0;
    // Looks at about 200 points along the shorter side: 1056 x 510 gives a step of 2, and anything
    // under 400 is read pixel by pixel.
    const int step = std::max(1, std::min(image.getWidth(), image.getHeight()) / 200);
    int samples = 0;
    for (int y = 0; y < image.getHeight(); y += step)
        for (int x = 0; x < image.getWidth(); x += step)
        {
            const auto c = image.getPixelAt(x, y);
            ++samples;
            if (c.getAlpha() > 200)
                ++opaque;
            // The mask keeps alpha whole but only the top four bits of red, green and blue, so
            // 0x40 and 0x4f count as one level. The cap bounds the set's size and cannot change
            // the verdict, which needs just 24.
            if (colours.size() < 4096)
                colours.insert(c.getARGB() & 0xfff0f0f0u); // ignore the lowest bits of each channel
        }

    if (opaque < samples / 2)
    {
        why = "mostly transparent";
        return false;
    }
    if (colours.size() < 24)
    {
        why = "only " + juce::String((int) colours.size()) + " colours";
        return false;
    }
    return true;
}
} // namespace rezazu::pictures
