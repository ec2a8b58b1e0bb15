/*
 * Keeps one instance's slot in a shared table that other processes read at the same time, and
 * answers which consoles have live BUSes. The constructor maps the region, frees slots of dead
 * owners and claims one, while the destructor gives it back. No lock is taken around the slot
 * words here: a slot counts only while its token and active word hold, so writers order their
 * stores around these two and readers check the token again after reading. Methods that change the
 * own slot mostly test holdsSlot() first, because another process can reclaim it.
 */
#include "console/Directory.h"

#include "console/MillisecondClock.h"
#include "console/OwnerToken.h"
#include "console/SlotReclaim.h"

#include <algorithm>

namespace rezazu::console
{
namespace
{
// The callback clears the active word as part of the reclaim, and the 1 or 0 lets
// reapDeadProcesses() sum up the slots freed.
int reapSlot(DirectorySlot& slot, token::Liveness& liveness) noexcept
{
    return reclaimIfDead(slot, liveness, [&slot] { slot.active.store(0); }) ? 1 : 0;
}
} // namespace

Directory::Directory(bool isBus, std::uint64_t consoleId, std::chrono::milliseconds patience)
    : bus(isBus)
    , console(consoleId)
{
    mapping.open("", patience);

    // Console 0 means a view without a slot: the region stays mapped for reading, but nothing is
    // reaped or claimed.
    if (console == 0 || mapping.map == nullptr)
        return;

    // Reaping comes before the claim so that slots left by ended processes can be taken in a full
    // table.
    reapDeadProcesses();
    token = token::draw();
    claim();
}

Directory::~Directory()
{
    if (slot != nullptr)
        releaseOwnSlot(*slot, token, [this] { slot->active.store(0); });
    slot = nullptr;
}

// Without a free slot the pointer stays null and the instance runs unlisted, as holdsSlot() is
// then false.
void Directory::claim() noexcept
{
    auto* first = bus ? mapping.map->busSlots : mapping.map->preSlots;
    const int count = bus ? directoryBusSlotCount : directoryPreSlotCount;

    const int index = claimFreeSlot(first, count, token);
    if (index < 0)
        return;

    auto& candidate = first[index];
    // Active goes to 0 first and to 1 last, so a reader that already sees our token skips the slot
    // until console, A/B word and heartbeat are filled in.
    candidate.active.store(0);
    candidate.consoleId.store(console);
    candidate.abState.store(0);
    candidate.heartbeat.store(millisecondCounter());
    candidate.active.store(1);
    slot = &candidate;
}

bool Directory::mapIfAbsent(std::chrono::milliseconds patience)
{
    if (mapping.map == nullptr && console == 0)
        mapping.open("", patience);
    return mapping.map != nullptr;
}

int Directory::reapDeadProcesses() noexcept
{
    if (mapping.map == nullptr)
        return 0;

    // One Liveness serves the whole scan of both slot arrays.
    token::Liveness liveness;
    int freed = 0;
    for (auto& s : mapping.map->busSlots)
        freed += reapSlot(s, liveness);
    for (auto& s : mapping.map->preSlots)
        freed += reapSlot(s, liveness);
    return freed;
}

bool Directory::holdsSlot() const noexcept
{
    return slot != nullptr && slot->ownerToken.load() == token;
}

bool Directory::isActive() const noexcept
{
    return holdsSlot() && slot->active.load() != 0;
}

void Directory::heartbeat() noexcept
{
    if (holdsSlot())
        slot->heartbeat.store(millisecondCounter());
}

void Directory::setAbState(std::uint32_t state) noexcept
{
    if (holdsSlot())
        slot->abState.store(state);
}

void Directory::deactivate() noexcept
{
    if (holdsSlot())
        slot->active.store(0);
}

void Directory::setOriginal(bool original) noexcept
{
    if (!bus || slot == nullptr || mapping.map == nullptr || console == 0)
        return;

    // The count includes this BUS's own live slot, so a second BUS on the console gives 2 and a
    // request for ORIGINAL is stored as 1, not 2.
    if (countLiveBuses().count == 1)
    {
        slot->abState.store(original ? 2u : 1u);
        heartbeat();
    }
    else
    {
        slot->abState.store(1u);
    }
}

std::vector<Directory::Choice> Directory::choices() const
{
    std::vector<Choice> result;
    if (mapping.map == nullptr)
        return result;

    for (const auto& s : mapping.map->busSlots)
    {
        const auto owner = s.ownerToken.load();
        if (!token::isOwner(owner))
            continue;

        const auto id = s.consoleId.load();
        const auto active = s.active.load();
        // The token is read again after the id, so an id written by a new owner is not taken for
        // the old one's.
        if (id == 0 || active == 0 || s.ownerToken.load() != owner)
            continue;

        // Slots carrying consoles 7, 9, 7 give two choices: 7 marked duplicate, then 9.
        auto known = std::find_if(result.begin(), result.end(), [id](const Choice& c) { return c.console == id; });
        if (known != result.end())
            known->duplicate = true;
        else
            result.push_back({id, false});
    }
    return result;
}

BusCount Directory::countLiveBuses(const Region* region, std::uint64_t consoleId) noexcept
{
    BusCount result;
    if (region == nullptr || consoleId == 0)
        return result;

    for (const auto& s : region->busSlots)
    {
        // The word goes to a local first, since the slot may still fail the check that follows the
        // read; result then keeps its earlier value.
        std::uint32_t ab = 0;
        if (!readLiveSlotOf(s, consoleId, [&ab](const Slot& live) { ab = live.abState.load(); }))
            continue;

        ++result.count;
        result.abState = ab;
    }
    return result;
}

bool Directory::isLive(const Slot& s) noexcept
{
    const auto owner = s.ownerToken.load();
    return token::isOwner(owner) && s.active.load() != 0 && s.ownerToken.load() == owner;
}

bool Directory::isLiveAndFresh(const Slot& s, std::uint32_t now) noexcept
{
    const auto owner = s.ownerToken.load();
    if (!token::isOwner(owner) || s.active.load() == 0)
        return false;

    const auto beat = s.heartbeat.load();
    return s.ownerToken.load() == owner && isHeartbeatFresh(beat, now);
}
} // namespace rezazu::console
