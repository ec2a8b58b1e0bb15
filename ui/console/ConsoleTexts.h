#pragma once

#include "console/ConsoleStatus.h"
#include "console/Discovery.h"
#include "console/SharedRegion.h"

#include <cstdint>
#include <functional>
#include <juce_core/juce_core.h>

/*  What the console panels say and decide, as plain functions of what they
    read from the console, so that the panels only read and write the regions
    and lay out components. Pure: no region, lock or component is touched
    (a console label is fetched through the function the caller passes, and
    only when the text needs it). Any thread.
*/
namespace rezazu::console::texts
{
//==============================================================================
// Compare strip

/** Everything the strip's status line and enablement depend on. */
struct StripReading
{
    std::uint64_t console = 0;   ///< the connection's console id
    bool available = false;      ///< the current context is available
    bool busWithoutTone = false; ///< a BUS that found no free tone-control slot
    int busCount = 0;            ///< live BUS slots of the console
    bool original = false;       ///< the sole BUS is in ORIGINAL
    PreAcknowledgements pres;    ///< connected, fresh and acknowledging PREs
    region::FolderStatus folder; ///< what the process's region folder choice found
};

/** A/B and CONNECT may act: connected, available, a tone slot, one BUS. */
bool stripEnabled(const StripReading& reading) noexcept;

/** "PROCESSED" or "ORIGINAL". */
juce::String stateText(const StripReading& reading);

/** The state label: the state text while enabled, else "UNAVAILABLE". */
juce::String stateLabelText(const StripReading& reading);

/** Amber for ORIGINAL, cyan for PROCESSED, grey when not enabled. */
juce::uint32 stateLabelColour(const StripReading& reading) noexcept;

/** The A/B button's accessibility title ("Console A/B: PROCESSED", ...). */
juce::String abTitle(const StripReading& reading);

/** The status line: the first rule of the table that applies. */
juce::String statusText(const StripReading& reading);

/** The status line's tooltip: why the console folder was refused when
    there is no console for that reason, else the tone-slot reason, else why
    the console folder was refused, else the general note. */
juce::String statusTooltip(const StripReading& reading);

//==============================================================================
// Console folder

/** Why the shared folder was refused, as the end of a sentence about it
    ("belongs to another user", "is a link", ...). */
juce::String refusalReason(region::FolderRefusal refusal);

/** One or two sentences on a refused shared folder: the folder, why, and
    the private folder in use or that there is no console; empty when the
    shared folder was not refused. */
juce::String folderNote(const region::FolderStatus& folder);

/** The shared folder was refused and no private folder could be had: no
    console at all for this reason. */
bool folderLeavesNoConsole(const region::FolderStatus& folder) noexcept;

extern const char* const connectTooltip;
extern const char* const abTooltip;

//==============================================================================
// Connect panel

/** Last four characters of the upper-case hexadecimal form of an id. */
juce::String hexTag(std::uint64_t id);

/** "12", "TR", "GR", "P1", "73", "25", "RED", "4K" for 0..7, else an em dash. */
juce::String modelLabel(int model);

/** One membership tick box. */
struct MemberRow
{
    juce::String text;
    juce::String tooltip;
    bool ticked = false;
    bool enabled = false;
};

/** The membership row of a PRE listed while the BUS is on `lastConsole`;
    `tagged` when another listed PRE has exactly the same name;
    `consoleLabel` gives the friendly label of a console (called only for the
    tooltip of a PRE that this BUS cannot move). */
MemberRow memberRow(const Discovery::Candidate& pre, std::uint64_t lastConsole, bool tagged,
                    const std::function<juce::String(std::uint64_t)>& consoleLabel);

/** The PROTECT tick box may change: the PRE has a model row and is on this
    console. */
bool protectEnabled(const Discovery::Candidate& pre, std::uint64_t lastConsole) noexcept;

juce::String protectTooltip(const Discovery::Candidate& pre);

/** The result line after APPLY sent `total` changes. */
juce::String applyResult(int total);

extern const char* const noPresFound;
extern const char* const changesTakeEffect;
extern const char* const resolveDuplicate;
extern const char* const consoleChanged;
} // namespace rezazu::console::texts
