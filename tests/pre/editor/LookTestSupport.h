#pragma once

// Helpers of the PRE look-and-feel tests: artwork whose images are solid
// colours (so a sampled pixel tells which image was drawn), an editor-sized
// parent to place controls in, and pixel measures.
#include "UiTestSupport.h"

#include <pre/editor/RezazuLookAndFeel.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace rezazu::test
{
/** Artwork where every image is a solid, opaque colour of its own. Records
    the names the look asks for, in order. */
class CodedArtwork
{
public:
    /** A source that knows every name (absent: those names give null images). */
    explicit CodedArtwork(std::vector<juce::String> absentNames = {})
        : absent(std::move(absentNames))
    {
    }

    pre::RezazuLookAndFeel::ArtworkSource source()
    {
        return [this](const juce::String& name)
        {
            requested.push_back(name);
            if (std::find(absent.begin(), absent.end(), name) != absent.end())
                return juce::Image();
            if (auto it = overrides.find(name); it != overrides.end())
                return it->second;
            juce::Image image(juce::Image::ARGB, 40, 40, false);
            image.clear(image.getBounds(), colourOf(name));
            return image;
        };
    }

    /** The colour of a name's image: distinct for every name asked so far. */
    juce::Colour colourOf(const juce::String& name)
    {
        if (auto it = colours.find(name); it != colours.end())
            return it->second;
        const auto index = (int) colours.size();
        // Mid-dark, saturated and far apart: never confused with the look's
        // own greys, ivory, amber or cyan.
        const auto colour = juce::Colour::fromHSV(std::fmod((float) index * 0.618034f, 1.0f), 0.9f,
                                                  0.35f + 0.1f * (float) (index % 3), 1.0f);
        colours.emplace(name, colour);
        return colour;
    }

    std::vector<juce::String> requested;
    std::map<juce::String, juce::Image> overrides; ///< images served instead of solid ones

private:
    std::vector<juce::String> absent;
    std::map<juce::String, juce::Colour> colours;
};

/** A parent of an interface size's width with the look set on it. */
struct Editor
{
    explicit Editor(juce::LookAndFeel& look, int width = 1056, int height = 510)
    {
        component.setLookAndFeel(&look);
        component.setSize(width, height);
    }
    ~Editor()
    {
        component.removeAllChildren();
        component.setLookAndFeel(nullptr);
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    /** Adds a control at pixel bounds (after joining, so it lays itself out with the look). */
    void place(juce::Component& control, juce::Rectangle<int> bounds)
    {
        component.addAndMakeVisible(control);
        control.setBounds(bounds);
    }

    juce::Component component;
};

/** Renders a component and its children (with the look it inherits). */
inline juce::Image snapshot(juce::Component& c)
{
    return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
}

inline bool near(juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

inline float luma(juce::Colour c)
{
    return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue();
}

/** Pixels of a colour (within a tolerance, alpha above 200) in an area. */
inline int pixelsNear(const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area = {}, int tolerance = 2)
{
    if (area.isEmpty())
        area = image.getBounds();
    area = area.getIntersection(image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            if (c.getAlpha() > 200 && near(c, colour, tolerance))
                ++count;
        }
    return count;
}

/** The bounding box of the pixels of a colour. */
inline juce::Rectangle<int> boxOf(const juce::Image& image, juce::Colour colour, int tolerance = 2)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            if (c.getAlpha() > 200 && near(c, colour, tolerance))
            {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>(left, top, right - left + 1, bottom - top + 1);
}
} // namespace rezazu::test
