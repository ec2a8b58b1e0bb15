#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace rezazu
{
/** One engraved legend of an editor's main page, in the 1056 x 510 reference
    space: the text is drawn centred in its area at its font height. */
struct VizeziPanelLegend
{
    juce::Rectangle<float> area;
    const char* text;
    float size;
};

/** The main-page legends of the PRE (isPre) or of the BUS. Both lists are
    built together on the first call and live for the process. Message thread
    (or any one thread at a time). */
const std::vector<VizeziPanelLegend>& vizeziMainLegends(bool isPre);
} // namespace rezazu
