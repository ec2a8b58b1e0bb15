#pragma once

#include <juce_core/juce_core.h>

namespace rezazu::bus
{
/** A level as the BUS scoreboard writes it: "-inf" at or below -90 or when
    not finite; otherwise "+" for values above 0, the value in fixed notation
    with `decimals` digits after the point, and " dB". */
juce::String decibels(float value, int decimals);

/** A value in fixed notation with `decimals` digits after the point (the
    minus sign comes with the number). */
juce::String fixed(float value, int decimals);
} // namespace rezazu::bus
