#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace rezazu::pre
{
/** Brings a PRE state or preset tree of an older release up to date:
    appends "lowcutfreq" (the legacy "lowcut" choice's frequency, clamped to
    the table; "OFF" gives 50 Hz) and "lowcutenabled" (0) when missing. The
    legacy choice stays, so a state whose low cut was on keeps it on. Existing
    children never change. */
void migrateLowCutState(juce::ValueTree state);
} // namespace rezazu::pre
