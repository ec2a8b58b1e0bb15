#pragma once

#include <juce_core/juce_core.h>

namespace artgen
{
/** Composes the images in `images` the way the editors draw them, into
    PNG files in `out` (both editors, both pages, compact and large). */
int writePreviews(const juce::File& images, const juce::File& out);
} // namespace artgen
