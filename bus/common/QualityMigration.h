#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace rezazu::quality
{
/** The quality step of both processors' state migrations: appends PARAM
    children "realtimeQuality" and "bounceQuality" when missing; existing
    children never change.

    The BUS (isBus true) gives both 2 (HIGH). The PRE gives "realtimeQuality"
    1 (HIGH: its real-time choices are NORMAL and HIGH) and "bounceQuality" 0
    (ECO) when its older "eco" switch was on (value above 0.5), else 2
    (HIGH). */
void migrate(juce::ValueTree& state, bool isBus);
} // namespace rezazu::quality
