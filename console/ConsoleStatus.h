#pragma once

#include "console/Connection.h"

#include <cstdint>

namespace rezazu::console
{
/** Console scans that the block entries, the compare strip and the connect
    panel all make, written once so that nobody walks region slots by hand.

    Thread contract: readBlockConsole() on the audio thread with the block's
    context (no lock, no allocation); consoleBusState() on the message thread
    (takes the connection's mutex); countPreAcknowledgements() from any
    thread.
*/

/** What a block entry takes from its console at the start of a block. */
struct BlockConsole
{
    int busCount = 0;      ///< live BUS slots carrying the context's console
    bool original = false; ///< the sole live BUS is in ORIGINAL and the context is available
    bool linkOk = false;   ///< available, console non-zero and exactly one live BUS
    ToneValues tone;       ///< PRE: the sole BUS's PRE DRIVE / PRE ALIVE, else 0 dB and 1.0
};

/** Counts the live BUS slots of the context's console with their A/B word.
    A BUS that is not alone stores PROCESSED into its own A/B word. A PRE with
    a usable link reads the tone values of its console (neutral otherwise). */
BlockConsole readBlockConsole(Connection::Context& context, const ToneControl& tone, bool isBus) noexcept;

/** The console BUS state shown by the compare strip and the connect panel:
    under the connection's mutex, the live BUS count of the current console
    and whether its sole BUS is in ORIGINAL; a BUS that is not alone has its
    own A/B word forced to PROCESSED. */
struct ConsoleBusState
{
    int count = 0;
    bool original = false;
};
ConsoleBusState consoleBusState(Connection& connection);

/** The PREs of a console as the compare strip counts them. */
struct PreAcknowledgements
{
    int connected = 0; ///< live PRE slots of the console
    int fresh = 0;     ///< of those, with a fresh heartbeat
    int acked = 0;     ///< of those, fresh and echoing the console's state
};

/** Walks the PRE slots: live (token, active, console; token and active
    re-read after heartbeat and A/B word), fresh at `now`, acknowledged when
    the A/B word is 2 for an ORIGINAL console, else 1. */
PreAcknowledgements countPreAcknowledgements(const Directory::Region* region, std::uint64_t consoleId, bool original,
                                             std::uint32_t now) noexcept;
} // namespace rezazu::console
