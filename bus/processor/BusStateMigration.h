#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace rezazu::bus
{
/** Appends the PARAM children older BUS states and presets lack, with the
    values those versions sounded like. Existing children never change. */
void migrateState(juce::ValueTree& state);
} // namespace rezazu::bus
