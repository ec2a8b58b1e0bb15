#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace rezazu::quality
{
/** Appends PARAM children "realtimeQuality" and "bounceQuality" when
    missing. The BUS (isBus true) gives both 2 (HIGH). For the PRE both get
    the value of its older single quality choice when present, else 2. */
void migrate(juce::ValueTree& state, bool isBus);
} // namespace rezazu::quality

namespace rezazu::bus
{
/** Appends the PARAM children older BUS states and presets lack, with the
    values those versions sounded like. Existing children never change. */
void migrateState(juce::ValueTree& state);
} // namespace rezazu::bus
