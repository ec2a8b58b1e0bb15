#pragma once

#include "bus/common/GainMatchMeasurement.h"

#include <atomic>

namespace rezazu::bus
{
/** The BUS's GAIN MATCH measurement: the shared measurement with the BUS's
    OUTPUT range (-12..12 dB, its default). */
using GainMatch = rezazu::GainMatchMeasurement;

/** Publishes a finished measurement to the processor's gain-match atomics
    (gainMatchSucceeded, gainMatchCompletions, gainMatchResult,
    gainMatchApplyPending, gainMatchReleasePending) in the order readers rely
    on: the outcome is stored before the completion count changes, so a reader
    that sees the new count also sees its outcome. Audio thread. */
template <typename Target>
void publishGainMatch(GainMatch::Outcome outcome, const GainMatch& gainMatch, Target& t) noexcept
{
    constexpr auto order = std::memory_order_release;
    if (outcome == GainMatch::Outcome::none)
        return;
    if (outcome == GainMatch::Outcome::succeeded)
    {
        t.gainMatchSucceeded.store(true, order);
        t.gainMatchCompletions.fetch_add(1, std::memory_order_acq_rel);
        t.gainMatchResult.store(gainMatch.resultDb(), order);
        t.gainMatchApplyPending.store(true, order);
    }
    else
    {
        t.gainMatchSucceeded.store(false, order);
        t.gainMatchCompletions.fetch_add(1, std::memory_order_acq_rel);
    }
    t.gainMatchReleasePending.store(true, order);
}
} // namespace rezazu::bus
