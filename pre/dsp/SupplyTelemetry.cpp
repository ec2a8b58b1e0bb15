/*
 * Exchanges supply load with the other PREs of a console through shared telemetry. Reading gives
 * the linked count and the others' energy, writing publishes the own draw, and both do nothing
 * without a usable link or a mapped region.
 */
#include "pre/dsp/SupplyTelemetry.h"

#include <algorithm>
#include <cmath>

namespace rezazu::pre
{
SupplyTelemetryReading readSupplyTelemetry(bool linked, bool consoleLinkOk,
                                           const rezazu::mixlink::SharedTelemetry* telemetry,
                                           std::uint32_t now) noexcept
{
    SupplyTelemetryReading reading;
    if (!linked || !consoleLinkOk || telemetry == nullptr)
        return reading;
    const auto sum = telemetry->read(now);
    reading.preLinkCount = sum.liveSlots;
    // The finite test comes first because std::min would let a NaN through; an infinite sum
    // becomes 0, not 16.
    reading.othersEnergy = std::isfinite(sum.energy) ? std::min(sum.energy, 16.0) : 0.0;
    return reading;
}

void writeSupplyTelemetry(bool consoleLinkFlag, rezazu::mixlink::SharedTelemetry* telemetry, double ownDraw,
                          bool linked) noexcept
{
    if (!consoleLinkFlag || telemetry == nullptr)
        return;
    // Clamped before the conversion, so a large draw publishes 1.5 rather
    // than overflowing the float.
    telemetry->write(std::isfinite(ownDraw) ? (float) std::clamp(ownDraw, 0.0, 1.5) : 0.0f, linked);
}
} // namespace rezazu::pre
