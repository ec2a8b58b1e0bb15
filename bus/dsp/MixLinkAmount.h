#pragma once

#include "console/SharedTelemetry.h"

#include <cstdint>

namespace rezazu::bus
{
/** The raw mix-link amount for a telemetry sum: 0 without live slots,
    otherwise 1 - exp(-0.34 x clamp(energy, 0, 16)), a non-finite energy
    counting as 0. */
float rawMixLink(const rezazu::mixlink::TelemetrySum& sum) noexcept;

/** What the BUS takes from its console's supply telemetry for one sub-block. */
struct MixLinkReading
{
    int preLinkCount = 0; ///< live PRE slots (0 unless the telemetry was read)
    float rawLink = 0.0f; ///< raw mix-link amount 0..1
};

/** Reads the telemetry only when MIX LINK is on, this BUS is the sole live BUS
    of its console and the console's telemetry region is mapped with a VML1
    version 3 header; otherwise count and link are 0. now is the millisecond
    counter of this block. Audio thread: a fixed walk of the 128 slots with
    atomic loads, no allocation, no lock. */
MixLinkReading readMixLink(bool mixLinkOn, bool soleBus, const rezazu::mixlink::SharedTelemetry::Region* region,
                           std::uint32_t now) noexcept;
} // namespace rezazu::bus
