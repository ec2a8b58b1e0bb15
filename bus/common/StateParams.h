#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace rezazu::stateparams
{
/** The direct child of state whose "id" property reads as id, or an invalid
    tree when there is none. */
juce::ValueTree find(const juce::ValueTree& state, const juce::String& id);

/** The migrations' one way of adding a parameter: when state has no direct
    child with that "id", appends PARAM {id, value (a double)}. An existing
    child, whatever its value, is left alone. */
void appendIfMissing(juce::ValueTree& state, const juce::String& id, double value);
} // namespace rezazu::stateparams
