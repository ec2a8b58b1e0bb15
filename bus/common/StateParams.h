#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace rezazu::stateparams
{
/** The direct child of state whose "id" property reads as id, or an invalid
    tree when there is none. */
juce::ValueTree find(const juce::ValueTree& state, const juce::String& id);

/** The "value" of the direct child of state whose "id" is id, read as a
    number with the checked reader (statenumbers::number): nullopt when
    there is no such child, it has no "value", or the value is no finite
    number (which the state's parameter then does not take either: see
    sanitiseParameterValues). For the migrations, which read older values. */
std::optional<double> value(const juce::ValueTree& state, const juce::String& id);

/** The migrations' one way of adding a parameter: when state has no direct
    child with that "id", appends PARAM {id, value (a double)}. An existing
    child, whatever its value, is left alone. */
void appendIfMissing(juce::ValueTree& state, const juce::String& id, double value);
} // namespace rezazu::stateparams
