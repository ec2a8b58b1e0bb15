/*
 * Maps the summed energy of live telemetry slots to a link amount between 0 and 1, and reads that
 * telemetry only when the link is on and this bus is the sole one.
 */
#include "MixLinkAmount.h"

#include <algorithm>
#include <cmath>

namespace rezazu::bus
{
float rawMixLink(const rezazu::mixlink::TelemetrySum& sum) noexcept
{
    if (sum.liveSlots <= 0)
        return 0.0f;
    const double energy = std::isfinite(sum.energy) ? std::clamp(sum.energy, 0.0, 16.0) : 0.0;
    // The curve saturates: energy 1 gives about 0.29, and the cap of 16 about 0.996.
    return (float) (1.0 - std::exp(-0.34 * energy));
}

MixLinkReading readMixLink(bool mixLinkOn, bool soleBus, const rezazu::mixlink::SharedTelemetry::Region* region,
                           std::uint32_t now) noexcept
{
    if (! mixLinkOn || ! soleBus || region == nullptr)
        return {};

    // The BUS owns no telemetry slot: every live slot's energy counts.
    const auto sum = rezazu::mixlink::SharedTelemetry::read(region, now, -1);
    return { sum.liveSlots, rawMixLink(sum) };
}
} // namespace rezazu::bus
