#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace juce
{
// JUCE's own dispatcher of one pending message (not in its public headers).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace rezazu::test
{
/** Runs every message already posted (callAsync and friends). */
inline void drainMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

/** Sets (or, with nullopt, unsets) an environment variable for a scope. */
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* nameToSet, std::optional<std::string> value)
        : name(nameToSet)
    {
        if (const char* old = std::getenv(name))
            previous = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (previous)
            ::setenv(name, previous->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

/** Pixels of an image whose alpha is above a threshold. */
inline int inkedPixels(const juce::Image& image, juce::Rectangle<int> area = {}, int alphaAbove = 24)
{
    if (area.isEmpty())
        area = image.getBounds();
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > alphaAbove)
                ++count;
    return count;
}

/** A transparent ARGB image drawn by a function. */
template <typename Draw>
juce::Image drawn(int width, int height, Draw&& draw)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}
} // namespace rezazu::test
