/*
 * Turns console readings and PRE candidates into the words, colours and enabled states of the
 * console UI. The functions keep no state, so the same input gives the same answer. The state
 * label, its colour and the A/B title share stripEnabled() and so agree on when the strip is
 * unavailable, while statusText() and statusTooltip() pick the first matching reason from an
 * ordered list. memberRow() and protectEnabled() decide what a connect panel row allows, and
 * ConnectPanel::apply() relies on those enabled flags.
 */
#include "ConsoleTexts.h"

namespace rezazu::console::texts
{
const char* const connectTooltip = "Connect or disconnect PREs here: tick or untick, then APPLY.";
const char* const abTooltip =
    "A/B switches this console's connected PREs and BUS together between ORIGINAL and PROCESSED. Click the same "
    "button again to return. ORIGINAL uses latency-aligned dry paths; settings and individual bypass stay "
    "unchanged. Other DAW effects remain active. Wait for PRE acknowledgements.";

const char* const noPresFound = "No PREs found. Insert PRE, then REFRESH.";
const char* const changesTakeEffect = "Changes take effect with APPLY. CLOSE cancels this selection.";
const char* const resolveDuplicate = "Resolve the duplicate or missing BUS first.";
const char* const consoleChanged = "BUS console changed. Review the refreshed selection.";

bool stripEnabled(const StripReading& reading) noexcept
{
    // Exactly one BUS is required: 0 disables the strip just as 2 or more do.
    return reading.console != 0 && reading.available && !reading.busWithoutTone && reading.busCount == 1;
}

juce::String stateText(const StripReading& reading)
{
    return reading.original ? "ORIGINAL" : "PROCESSED";
}

juce::String stateLabelText(const StripReading& reading)
{
    return stripEnabled(reading) ? stateText(reading) : juce::String("UNAVAILABLE");
}

juce::uint32 stateLabelColour(const StripReading& reading) noexcept
{
    if (!stripEnabled(reading))
        return 0xffa3a7a8u;
    return reading.original ? 0xffeeb770u : 0xff4aded8u;
}

juce::String abTitle(const StripReading& reading)
{
    return "Console A/B: " + (stripEnabled(reading) ? stateText(reading) : juce::String("unavailable"));
}

// The first match wins, so the order of the checks is part of the result. A refused folder appears
// twice: at the top when no console is possible, and near the end, when a private folder serves
// instead and no PRE is connected.
juce::String statusText(const StripReading& reading)
{
    if (folderLeavesNoConsole(reading.folder))
        return "Console folder refused";
    if (reading.console == 0)
        return "Choose a console in OPTIONS";
    if (!reading.available)
        return "Console unavailable";
    if (reading.busWithoutTone)
        return "PRE DRIVE / ALIVE unavailable";
    if (reading.busCount >= 2)
        return "Duplicate BUS: new console in OPTIONS";
    const auto& pres = reading.pres;
    if (pres.connected >= 1)
    {
        // With 5 connected, 4 fresh and 3 acked this reads "5 PREs CONNECTED - 1 PENDING"; once
        // acked reaches 4 it ends in "4 PROCESSING".
        const int pending = pres.fresh - pres.acked;
        const auto detail =
            pending >= 1 ? juce::String(pending) + " PENDING" : juce::String(pres.fresh) + " PROCESSING";
        return juce::String(pres.connected) + " PREs CONNECTED" + " - " + detail;
    }
    if (reading.folder.refused())
        return "Folder refused: private folder in use";
    return "Click CONNECT to add your PREs";
}

juce::String statusTooltip(const StripReading& reading)
{
    if (folderLeavesNoConsole(reading.folder))
        return folderNote(reading.folder);
    if (reading.busWithoutTone)
        return "All 32 BUS tone-control slots are in use, including disconnected BUS instances. Close an unused BUS, "
               "then reopen this BUS to enable PRE DRIVE and PRE ALIVE.";
    // Unlike in statusText(), connected PREs play no part here, so the folder explanation stays
    // available while the status line shows the PRE count.
    if (reading.folder.refused())
        return folderNote(reading.folder);
    return "Console membership survives stopped playback. Processing shows recent callbacks; pending shows an "
           "unconfirmed A/B change.";
}

// Returns a predicate that folderNote() puts straight after the folder's path, so each wording has
// to read on from it. Values without their own wording end in the general one.
juce::String refusalReason(region::FolderRefusal refusal)
{
    switch (refusal)
    {
        case region::FolderRefusal::otherOwner:
            return "belongs to another user";
        case region::FolderRefusal::link:
            return "is a link";
        case region::FolderRefusal::notPrivate:
            return "is open to other users";
        case region::FolderRefusal::notFolder:
            return "is not a folder";
        case region::FolderRefusal::unusable:
        case region::FolderRefusal::none:
            break;
    }
    return "cannot be used";
}

juce::String folderNote(const region::FolderStatus& folder)
{
    if (!folder.refused())
        return {};
    const auto shared = juce::String::fromUTF8(folder.sharedPath.c_str());
    auto note = "The console folder " + shared + " " + refusalReason(folder.refusal);
    if (folderLeavesNoConsole(folder))
        return note + " and no private folder could be made, so this instance runs without a console.";
    return note + ", so your instances meet in the private folder " +
           juce::String::fromUTF8(folder.chosenPath.c_str()) + " instead.";
}

bool folderLeavesNoConsole(const region::FolderStatus& folder) noexcept
{
    // A refusal alone is not enough: with found set, folderNote() names chosenPath as the folder
    // used instead.
    return folder.known && folder.refused() && !folder.found;
}

juce::String hexTag(std::uint64_t id)
{
    // 0x1a2b3c4d gives "3C4D"; a short id such as 0x2f gives just "2F", since the hex text is not
    // padded.
    return juce::String::toHexString(static_cast<juce::int64>(id)).toUpperCase().getLastCharacters(4);
}

juce::String modelLabel(int model)
{
    static const char* const labels[] = {"12", "TR", "GR", "P1", "73", "25", "RED", "4K"};
    // The check guards the table index and must match its 8 entries. The panel passes -1 for a PRE
    // that has gone.
    if (model < 0 || model > 7)
        return juce::String(juce::CharPointer_UTF8("\xe2\x80\x94")); // em dash
    return labels[model];
}

MemberRow memberRow(const Discovery::Candidate& pre, std::uint64_t lastConsole, bool tagged,
                    const std::function<juce::String(std::uint64_t)>& consoleLabel)
{
    MemberRow row;
    // With lastConsole 7, console 0 gives an unticked, enabled row; 7 a ticked one, enabled only
    // if canDisconnect; 9 an unticked, disabled one. Unconnected PREs are ruled out first because
    // lastConsole can be 0 too, and 0 == 0 would then show them as connected.
    const bool unconnected = pre.consoleId == 0;
    const bool onThisConsole = !unconnected && pre.consoleId == lastConsole;
    const bool movable = onThisConsole && pre.canDisconnect;

    row.text = pre.name;
    if (tagged)
        row.text << " [" << hexTag(pre.instanceId) << "]";
    if (onThisConsole)
        row.text << (pre.canDisconnect ? "  (connected)" : "  (connected; use PRE Options)");
    else if (!unconnected)
        row.text << "  (another console)";

    row.tooltip = pre.name + " / PRE " + hexTag(pre.instanceId) + " / ";
    if (unconnected)
        row.tooltip << "Tick and APPLY to connect.";
    else if (movable)
        row.tooltip << "Untick and APPLY to disconnect.";
    else
        row.tooltip << (consoleLabel ? consoleLabel(pre.consoleId) : juce::String())
                    << ". To change this assignment, choose a console in that PRE's Options.";

    row.ticked = onThisConsole;
    row.enabled = unconnected || movable;
    return row;
}

bool protectEnabled(const Discovery::Candidate& pre, std::uint64_t lastConsole) noexcept
{
    return pre.hasModelRow && pre.consoleId != 0 && pre.consoleId == lastConsole;
}

juce::String protectTooltip(const Discovery::Candidate& pre)
{
    if (pre.hasModelRow)
        return "Protect this PRE from MODEL LINK. Its model keys change only this PRE. MIX LINK and console A/B still "
               "include it. Untick to follow future model choices; APPLY saves the change.";
    return "Update this PRE to show its model and enable model protection.";
}

juce::String applyResult(int total)
{
    // The total counts what was sent, not what the PREs have carried out, hence the advice to
    // refresh.
    if (total >= 1)
        return juce::String(total) + " changes sent. REFRESH to check the PREs.";
    return "No changes sent. Review the selection, or REFRESH and try again.";
}
} // namespace rezazu::console::texts
