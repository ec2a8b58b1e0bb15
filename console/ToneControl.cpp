#include "console/ToneControl.h"

#include "console/OwnerToken.h"
#include "console/SlotReclaim.h"

#include <algorithm>
#include <cmath>

namespace rezazu::console
{
ToneControl::ToneControl(const std::string& suffix, bool claimSlot)
{
    mapping.open(suffix);
    if (mapping.map == nullptr)
        return;

    reclaimDeadSlots();
    if (claimSlot)
        claim();
}

ToneControl::~ToneControl()
{
    if (slot != nullptr)
        releaseOwnSlot(slot->ownerToken, token, [this] { slot->consoleId.store(0); });
    slot = nullptr;
}

void ToneControl::claim() noexcept
{
    token = token::draw();
    const int index = claimFreeSlot(mapping.map->slots, toneSlotCount, token);
    if (index < 0)
        return;

    // Console stays 0 until the BUS selects one, so no PRE matches the slot
    // while these values are set.
    auto& candidate = mapping.map->slots[index];
    candidate.consoleId.store(0);
    candidate.preDrive.store(0.0f);
    candidate.preAlive.store(1.0f);
    slot = &candidate;
}

int ToneControl::reclaimDeadSlots() noexcept
{
    if (mapping.map == nullptr)
        return 0;

    int freed = 0;
    for (auto& s : mapping.map->slots)
        freed += reclaimIfDead(s.ownerToken, [&s] { s.consoleId.store(0); }) ? 1 : 0;
    return freed;
}

float ToneControl::sanitisePreDrive(float decibels) noexcept
{
    return std::isfinite(decibels) ? std::clamp(decibels, 0.0f, 24.0f) : 0.0f;
}

float ToneControl::sanitisePreAlive(float factor) noexcept
{
    return std::isfinite(factor) ? std::clamp(factor, 0.0f, 4.0f) : 1.0f;
}

void ToneControl::publishPreDrive(float decibels) noexcept
{
    if (slot != nullptr)
        slot->preDrive.store(sanitisePreDrive(decibels));
}

void ToneControl::publishAliveAmount(float percent) noexcept
{
    if (slot != nullptr)
        slot->preAlive.store(sanitisePreAlive(percent * 0.01f));
}

void ToneControl::publishConsole(std::uint64_t consoleId) noexcept
{
    if (slot != nullptr && slot->ownerToken.load() == token)
        slot->consoleId.store(consoleId);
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
        if (s.ownerToken.load() != owner || s.consoleId.load() != consoleId)
            continue;

        ++counted;
        drive = d;
        alive = a;
    }

    if (counted == 1)
    {
        result.preDriveDb = sanitisePreDrive(drive);
        result.preAlive = sanitisePreAlive(alive);
        result.fromBus = true;
    }
    return result;
}
} // namespace rezazu::console
