#pragma once

#include <cstdint>

namespace rezazu
{
/** The measurement behind both processors' gain match: compares the long-term
    energy of the latency-aligned dry signal with the output of the chain and
    proposes the OUTPUT value (dB) that makes them equal.

    A rising edge of the momentary switch starts a fresh measurement. Only
    sub-blocks whose dry mean square is above about -55 dBFS per channel sample
    are counted; 0.65 s of counted signal ends it with a result, clamped to the
    range of the processor's OUTPUT parameter (BUS -12..12 dB, PRE -24..12 dB).
    Without enough signal within 4 s of the start it ends with a failure.
    Turning the switch off ends a measurement silently.

    Thread contract: prepare() on the preparing thread while no audio runs;
    everything else on the audio thread. Nothing allocates, locks or throws.
    Each processor publishes the outcome to its own atomics (the BUS with
    bus::publishGainMatch, the PRE with pre::publishLevelMatch).
*/
class GainMatchMeasurement
{
public:
    enum class Outcome
    {
        none,      // still measuring, or not measuring at all
        succeeded, // resultDb() holds the OUTPUT value to apply
        failed     // not enough signal within 4 s, or no energy
    };

    /** Sets the counted and time-out lengths for the rate and the range the
        result is clamped to, abandons any measurement and forgets the switch
        state (as resetWithSwitch()): a switch still on after preparation
        starts a fresh measurement. The default range is the BUS's OUTPUT
        range. */
    void prepare(double sampleRate, float lowestResultDb = -12.0f, float highestResultDb = 12.0f) noexcept;

    /** Abandons any measurement (state restore): not measuring, sums cleared.
        The switch edge detector is left as it is. */
    void reset() noexcept;

    /** Also forgets that the switch was on, so a switch still held on starts a
        new measurement at the next edge check. */
    void resetWithSwitch() noexcept;

    /** The switch edge, once per sub-block before the chain runs. */
    void setSwitch(bool on) noexcept;

    /** One sub-block, after the output stage. dry holds numChannels pointers
        to the aligned dry samples of this sub-block; outputEnergy is the sum of
        squares of the same channels of the output after the output gain;
        currentOutputDb is the OUTPUT parameter in dB. Does nothing unless
        measuring. */
    Outcome measure(const float* const* dry, int numChannels, int numSamples, double outputEnergy,
                    float currentOutputDb) noexcept;

    /** The stereo form: both channels of the dry signal. */
    Outcome measure(const float* dryLeft, const float* dryRight, int numSamples, double outputEnergy,
                    float currentOutputDb) noexcept
    {
        const float* dry[] = {dryLeft, dryRight};
        return measure(dry, 2, numSamples, outputEnergy, currentOutputDb);
    }

    bool isMeasuring() const noexcept { return measuring; }
    bool switchWasOn() const noexcept { return active; }
    float resultDb() const noexcept { return result; }
    double dryEnergy() const noexcept { return drySum; }
    double outputEnergy() const noexcept { return outputSum; }
    std::int64_t countedSamples() const noexcept { return counted; }
    std::int64_t totalSamples() const noexcept { return total; }
    std::int64_t requiredSamples() const noexcept { return required; }
    std::int64_t timeoutSamples() const noexcept { return timeout; }

private:
    Outcome finish(Outcome outcome) noexcept;
    void clearSums() noexcept;

    std::int64_t required = 31200;
    std::int64_t timeout = 192000;
    float lowest = -12.0f;
    float highest = 12.0f;
    bool active = false;
    bool measuring = false;
    double drySum = 0.0;
    double outputSum = 0.0;
    std::int64_t counted = 0;
    std::int64_t total = 0;
    float result = 0.0f;
};
} // namespace rezazu
