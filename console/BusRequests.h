#pragma once

#include "console/Discovery.h"

#include <cstdint>
#include <vector>

namespace rezazu::console
{
/** The BUS's side of the console requests: what the connect panel's APPLY
    writes into the discovery rows for the PREs to carry out on their own
    timers (see PreRequests.h). Each function is one step of APPLY and one
    critical section: it takes the discovery Guard (5 ms bound) for itself,
    writes nothing without the lock or the region it needs, and returns what
    it wrote, so that a step that could not run is simply missing from the
    count.

    An entry is alive while its owner process runs. "Sole live BUS of a
    console": among the entries with the BUS flag, that console and a running
    owner there is exactly one, and it is this instance's.

    Thread contract: message thread of the BUS.
*/

/** Join requests: for every live PRE entry with no console whose id is in
    `preIds`, stores `console` as its join request. Only for a BUS and a
    non-zero console. Returns the number of entries written. */
int sendJoinRequests(Discovery& discovery, std::uint64_t console, const std::vector<std::uint64_t>& preIds);

/** Disconnect requests: when this BUS is the sole live BUS of `console`, for
    every live PRE entry of that console whose id is in `preIds` and whose
    disconnect row carries its id, stamps the row with this BUS's id and the
    console to leave. Returns the number of rows written. */
int sendDisconnectRequests(Discovery& discovery, std::uint64_t console, const std::vector<std::uint64_t>& preIds);

/** The console's MODEL LINK switch: when `enabled` differs from the BUS's
    published flag, and the BUS's own entry is on a console whose sole live
    BUS it is, stores `enabled` into its own model row and the published flag.
    A real switch of the row first clears every pending model command of the
    console's rows, so no model change queued under the old setting survives.
    Returns true when it stored the setting (one change). */
bool sendModelLink(Discovery& discovery, bool enabled);

/** One PROTECT tick box whose state differs from the PRE's. */
struct ProtectChange
{
    std::uint64_t preId = 0;
    bool protect = false;
};

/** PROTECT commands: when the BUS's own entry is on `console` and it is that
    console's sole live BUS, stamps the model row of each listed PRE of the
    console (issuer, command console, protect command 1 or 0, model command
    -1). Returns the number of PREs written. */
int sendProtectCommands(Discovery& discovery, std::uint64_t console, const std::vector<ProtectChange>& changes);
} // namespace rezazu::console
