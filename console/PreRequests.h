#pragma once

#include "console/Connection.h"

#include <cstdint>

namespace rezazu::console
{
/** The PRE's side of the requests a BUS writes into the discovery rows (join,
    disconnect, PROTECT and model commands), as the PRE processor's 33 ms
    timer carries them out. Each function is one step of that timer; the
    processor calls them in this order and does the parts that belong to it
    (its mix-link registry slot, MIX LINK, the "model" parameter, telling the
    host) from what they return:

        every 6th tick:  takeDisconnectRequest, then takeJoinRequest
        every tick:      (pending mix link), takeModelLinkCommands,
                         publishOwnCharacter

    A request counts only when it comes from the sole live BUS of the console
    it names (discovery entries with the BUS flag, that console and a running
    owner: exactly one, and it is the requester). Everything else is consumed
    without effect, so a stale or foreign request never lingers. Values read
    from the shared rows are range-checked before use.

    Thread contract: message thread of the PRE, like the timer. Each function
    takes the discovery Guard (5 ms bound) for its own step and never holds it
    while Connection::select runs; without the lock, the table or the needed
    region the step does nothing and the request waits for a later tick.
*/

/** Step 1: the disconnect row. When it names this PRE, its requester and
    console are read and cleared; when the console is the PRE's current one
    and the requester is that console's sole live BUS, the PRE leaves it
    (select(0)). Returns true when it left: the caller then updates its
    mix-link registry slot and tells the host its state changed. */
bool takeDisconnectRequest(Connection& connection);

/** What step 2 did. */
struct JoinResult
{
    bool joined = false;    ///< select(console) ran for an accepted request
    bool available = false; ///< and reported the console usable
};

/** Step 2, only while the PRE has no console: takes and clears the join
    request of its own entry; when that console is announced by exactly one
    live BUS slot of the directory (a choice without the duplicate mark), the
    PRE selects it. With `joined` the caller updates its mix-link registry
    slot; with `available` it also switches MIX LINK on and tells the host. */
JoinResult takeJoinRequest(Connection& connection);

/** What step 4 did. */
struct ModelLinkResult
{
    bool protectChanged = false; ///< modelHold changed: the caller tells the host
    int model = -1;              ///< character 0..7 the caller sets as "model", -1 none
};

/** Step 4: the own model row's commands, when they are meant for the PRE's
    current console and were issued by its sole live BUS. A PROTECT command
    becomes the PRE's protection (modelHold and the row's PROTECT byte); a
    model command is taken (current character and modelLinkIndex) only while
    the PRE is unprotected, with no PROTECT command pending in the same row,
    and when the issuer is the console's BUS with MODEL LINK on. Both commands
    are reset to -1 whenever the row was found, taken or not. */
ModelLinkResult takeModelLinkCommands(Connection& connection);

/** Step 6: modelLinkIndex = the character (clamped to 0..7) and, under the
    Guard, the own model row's current character. */
void publishOwnCharacter(Connection& connection, int character);

/** The console side of a user's character choice on this PRE (its character
    keys): modelLinkIndex = the character (clamped to 0..7); under the Guard
    the own row's current character = it and its model command = -1; then,
    when the PRE is on a console, neither protected nor waiting for a PROTECT
    command, and the console's sole live BUS has MODEL LINK on, every other
    unprotected PRE of the console without a pending PROTECT command gets
    the character as its model command, stamped with that BUS and the
    console (each carries it out at its next timer tick). Returns the number
    of PREs asked; without the lock, the regions or an own row nothing is
    written but modelLinkIndex. Message thread of the PRE. */
int sendCharacterChange(Connection& connection, int character);
} // namespace rezazu::console
