#pragma once

namespace rezazu::dsp
{
/** What the BUS found in its console's supply telemetry for one sub-block:
    the number of live PRE slots and the sum of their energies (negative and
    non-finite energies add 0; their slots still count). */
struct MixLinkTotals
{
    int liveCount = 0;
    double energySum = 0.0;
};

/** The raw mix-link amount: 0 without live slots, otherwise
    1 - exp(-0.34 x clamp(sum, 0, 16)), a non-finite sum counting as 0. */
float rawMixLink(const MixLinkTotals& totals) noexcept;
} // namespace rezazu::dsp
