#pragma once

#include <atomic>
#include <cstdint>

namespace rezazu::bus
{
/** GAIN MATCH measurement: compares the long-term energy of the
    latency-aligned dry signal with the output of the chain and proposes the
    OUTPUT value (dB) that makes them equal.

    A rising edge of the momentary switch starts a fresh measurement. Only
    sub-blocks whose dry mean square is above about -55 dBFS are counted;
    0.65 s of counted signal ends it with a result, clamped to -12..12 dB.
    Without enough signal within 4 s of the start it ends with a failure.
    Turning the switch off ends a measurement silently.

    Thread contract: prepare() on the preparing thread while no audio runs;
    everything else on the audio thread. Nothing allocates, locks or throws.
    Publishing the outcome to the processor's atomics is publishGainMatch().
*/
class GainMatch
{
public:
    enum class Outcome
    {
        none,      // still measuring, or not measuring at all
        succeeded, // resultDb() holds the OUTPUT value to apply
        failed     // not enough signal within 4 s, or no energy
    };

    void prepare(double sampleRate) noexcept;

    /** Abandons any measurement (state restore): not measuring, sums cleared.
        The switch edge detector is left as it is. */
    void reset() noexcept;

    /** The switch edge, once per sub-block before the chain runs. */
    void setSwitch(bool on) noexcept;

    /** One sub-block, after the output stage. dryLeft/dryRight are the aligned
        dry samples of this sub-block; outputEnergy is the sum of squares of
        both output channels after the output gain; currentOutputDb is the
        OUTPUT parameter in dB. Does nothing unless measuring. */
    Outcome measure(const float* dryLeft, const float* dryRight, int numSamples, double outputEnergy,
                    float currentOutputDb) noexcept;

    bool isMeasuring() const noexcept { return measuring; }
    float resultDb() const noexcept { return result; }
    std::int64_t countedSamples() const noexcept { return counted; }
    std::int64_t totalSamples() const noexcept { return total; }
    std::int64_t requiredSamples() const noexcept { return required; }
    std::int64_t timeoutSamples() const noexcept { return timeout; }

private:
    Outcome finish(Outcome outcome) noexcept;
    void clearSums() noexcept;

    std::int64_t required = 31200;
    std::int64_t timeout = 192000;
    bool active = false;
    bool measuring = false;
    double drySum = 0.0;
    double outputSum = 0.0;
    std::int64_t counted = 0;
    std::int64_t total = 0;
    float result = 0.0f;
};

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
