/*
 * Turns levels into text; the plus sign follows the unrounded value, so 0.04 at one decimal reads
 * "+0.0 dB".
 */
#include "Decibels.h"

#include <cmath>

namespace rezazu::bus
{
juce::String fixed(float value, int decimals)
{
    return juce::String((double) value, std::max(decimals, 0), false);
}

juce::String decibels(float value, int decimals)
{
    if (!std::isfinite(value) || value <= -90.0f)
        return "-inf";
    return juce::String(value > 0.0f ? "+" : "") + fixed(value, decimals) + " dB";
}
} // namespace rezazu::bus
