/*
 * Carries two tone values from a BUS to the PREs of its console through slots in shared memory.
 * Publishers store each value in a remembered atomic first and then in the own slot if there is
 * one, so values set before a slot exists are not lost. Mapping the region, at construction or on
 * a later retry, leads through the same steps: expose the region, free dead slots, claim one.
 * Readers scan all slots by console id and take values only from a single match.
 */
#include "console/ToneControl.h"

#include "console/OwnerToken.h"
#include "console/SlotReclaim.h"

#include <algorithm>
#include <cmath>

namespace rezazu::console
{
ToneControl::ToneControl(const std::string& regionSuffix, bool claimSlot)
    : suffix(regionSuffix)
    , claimsSlot(claimSlot)
{
    if (mapping.open(suffix))
        adopt();
}

ToneControl::~ToneControl()
{
    // Taking the pointer out first means a publisher that loads it afterwards finds null and does
    // not write to the released slot.
    if (auto* own = slot.exchange(nullptr))
        releaseOwnSlot(*own, token, [own] { own->consoleId.store(0); });
}

bool ToneControl::openIfAbsent(std::chrono::milliseconds patience)
{
    if (mapping.map != nullptr)
        return true;
    if (!mapping.open(suffix, patience))
        return false;
    adopt();
    return true;
}

void ToneControl::adopt() noexcept
{
    mapped.store(mapping.map, std::memory_order_release);
    // Runs before the claim so that a slot left by a dead process can be taken at once.
    reclaimDeadSlots();
    if (claimsSlot)
        claim();
}

void ToneControl::claim() noexcept
{
    token = token::draw();
    const int index = claimFreeSlot(mapping.map->slots, toneSlotCount, token);
    if (index < 0)
        return;

    // The console stays 0 while the values are set, so no PRE matches the
    // slot before they are in; then it takes the console published so far
    // (0 at construction).
    auto& candidate = mapping.map->slots[index];
    candidate.consoleId.store(0);
    candidate.preDrive.store(lastPreDrive.load());
    candidate.preAlive.store(lastPreAlive.load());
    slot.store(&candidate);

    // A parameter change on another thread just before the slot became
    // visible stored only the remembered value: copy until the slot holds
    // the latest (publishers store the remembered value first, then the slot).
    for (;;)
    {
        // For example, a listener stores 6 dB after the copy above took 0 and still sees no slot:
        // the first pass finds 0 against 6, copies 6, and the next pass matches and ends.
        const auto drive = lastPreDrive.load();
        const auto alive = lastPreAlive.load();
        if (candidate.preDrive.load() == drive && candidate.preAlive.load() == alive)
            break;
        candidate.preDrive.store(drive);
        candidate.preAlive.store(alive);
    }
    candidate.consoleId.store(lastConsole);
}

int ToneControl::reclaimDeadSlots() noexcept
{
    if (mapping.map == nullptr)
        return 0;

    token::Liveness liveness;
    int freed = 0;
    for (auto& s : mapping.map->slots)
        freed += reclaimIfDead(s, liveness, [&s] { s.consoleId.store(0); }) ? 1 : 0;
    return freed;
}

float ToneControl::sanitisePreDrive(float decibels) noexcept
{
    // The finite test comes first because std::clamp passes NaN through; infinity also gives 0,
    // not 24.
    return std::isfinite(decibels) ? std::clamp(decibels, 0.0f, 24.0f) : 0.0f;
}

float ToneControl::sanitisePreAlive(float factor) noexcept
{
    return std::isfinite(factor) ? std::clamp(factor, 0.0f, 4.0f) : 1.0f;
}

void ToneControl::publishPreDrive(float decibels) noexcept
{
    const auto value = sanitisePreDrive(decibels);
    lastPreDrive.store(value);
    if (auto* own = slot.load())
        own->preDrive.store(value);
}

void ToneControl::publishAliveAmount(float percent) noexcept
{
    // 150 percent becomes 1.5; 500 becomes 5 and is clamped to 4.
    const auto value = sanitisePreAlive(percent * 0.01f);
    lastPreAlive.store(value);
    if (auto* own = slot.load())
        own->preAlive.store(value);
}

void ToneControl::publishConsole(std::uint64_t consoleId) noexcept
{
    lastConsole = consoleId;
    auto* own = slot.load();
    // The console is written only while the slot still holds this token, so a slot under another
    // token keeps its own console.
    if (own != nullptr && own->ownerToken.load() == token)
        own->consoleId.store(consoleId);
}

ToneValues ToneControl::read(const Region* region, std::uint64_t consoleId) noexcept
{
    ToneValues result;
    if (region == nullptr || consoleId == 0)
        return result;

    int counted = 0;
    float drive = 0.0f;
    float alive = 1.0f;
    for (const auto& s : region->slots)
    {
        const auto owner = s.ownerToken.load();
        if (!token::isOwner(owner) || s.consoleId.load() != consoleId)
            continue;

        const auto d = s.preDrive.load();
        const auto a = s.preAlive.load();
        // A changed token or console means the two values may belong to another owner, so they are
        // dropped.
        if (s.ownerToken.load() != owner || s.consoleId.load() != consoleId)
            continue;

        ++counted;
        drive = d;
        alive = a;
    }

    if (counted == 1)
    {
        // Clamped again on reading, since the slot is memory that other processes write.
        result.preDriveDb = sanitisePreDrive(drive);
        result.preAlive = sanitisePreAlive(alive);
        result.fromBus = true;
    }
    return result;
}
} // namespace rezazu::console
