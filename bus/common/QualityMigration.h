#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace rezazu::quality
{
/** The quality step of both processors' state migrations: appends PARAM
    children "realtimeQuality" and "bounceQuality" when missing. The BUS
    (isBus true) gives both 2 (HIGH). The PRE gives both the value of its
    older single "quality" choice when present, else 2. Existing children
    never change. */
void migrate(juce::ValueTree& state, bool isBus);
} // namespace rezazu::quality
