#pragma once

#include "console/SharedTelemetry.h"

#include <cstdint>

namespace rezazu::pre
{
/** What the PRE takes from its console's supply telemetry for one block. */
struct SupplyTelemetryReading
{
    int preLinkCount = 0;      ///< fresh linked PRE slots of the console, the own one included
    double othersEnergy = 0.0; ///< sum of the others' published energies, 0..16
};

/** The telemetry read of a block: only when the PRE is linked, its console
    link is usable and the console's telemetry region is mapped with a VML1
    version 3 header. A slot counts while its active word is set, its owner
    token names an owner and its heartbeat is at most 750 ms old at `now`;
    the own slot is counted but adds no energy, and a non-finite or negative
    energy adds 0. The sum is capped at 16 (0 when not finite). Otherwise
    nothing is read: count 0, energy 0. Audio thread: a fixed walk of 128
    slots with atomic loads. */
SupplyTelemetryReading readSupplyTelemetry(bool linked, bool consoleLinkOk,
                                           const rezazu::mixlink::SharedTelemetry* telemetry,
                                           std::uint32_t now) noexcept;

/** The telemetry write of a block, only with the block's console-link flag:
    while the own slot still carries the own token, its energy becomes the
    own draw (clamped to 0..1.5, non-finite as 0), then its heartbeat the
    millisecond counter, then its active word `linked`. Audio thread. */
void writeSupplyTelemetry(bool consoleLinkFlag, rezazu::mixlink::SharedTelemetry* telemetry, double ownDraw,
                          bool linked) noexcept;
} // namespace rezazu::pre
