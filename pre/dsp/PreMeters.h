#pragma once

#include "bus/common/GainMatchMeasurement.h"
#include "pre/dsp/AnalogueTypes.h"
#include "pre/dsp/PreCharacters.h"

#include <array>
#include <atomic>

namespace rezazu::pre
{
/** The four meter values the PRE's editor shows, in this order (linear
    values; the drive indicator 0..1). */
enum MeterIndex
{
    inputPeakMeter = 0,
    outputPeakMeter = 1,
    activityMeter = 2,
    driveMeter = 3
};

using MeterLevels = std::array<std::atomic<float>, 4>;

/** What the output pass of a block measures: its peak and energy. */
struct OutputLevels
{
    float peak = 0.0f;
    double energy = 0.0; ///< sum of squares over the channels, for gain match
};

/** G2.1: stores each sample of the first numChannels channels non-finite to
    0 and returns the peak and (with withEnergy; else 0) the energy of the
    cleaned block. The energy is summed in double precision channel by
    channel, sample by sample. Audio thread. */
OutputLevels measureOutput(float* const* channelData, int numChannels, int numSamples, bool withEnergy = true) noexcept;

/** The largest |sample| of a block (non-finite samples count as 0). */
float peakOf(const float* const* channelData, int numChannels, int numSamples) noexcept;

/** The largest |x[i]| of one channel; a NaN is never chosen (an infinity
    is). */
float largestMagnitude(const float* x, int numSamples) noexcept;

/** The largest |a[i] - b[i]|; a NaN is never chosen (an infinity is). */
float largestDifference(const float* a, const float* b, int numSamples) noexcept;

/** One meter: max(factor x old, value), stored with release order. */
void decayMeter(std::atomic<float>& meter, float factor, float value) noexcept;

/** The drive indicator of a block (0..1): from the largest level envelope of
    the processed channels (the Transformer pair: from the larger driven
    envelope of the first and the last processed channel), the headroom
    factor and the input push. numChannels 0 reads as silence. */
float driveIndicator(int internal, const ChannelState* states, int numChannels, float headroomFactor,
                     float inputPush) noexcept;

/** M: the four meters of a processed block with their decays (0.88, 0.88,
    0.9, 0.92). Audio thread. */
void publishMeters(MeterLevels& meters, float inputPeak, float outputPeak, float activity, float drive) noexcept;

/** Publishes a finished level-match measurement to the PRE's atomics
    (levelMatchSucceeded, levelMatchCompletions, levelMatchResultDb,
    levelMatchResultOk, levelMatchDone) in the order the readers rely on: the
    outcome before the completion count, the result before the flags that
    announce it. Audio thread. */
template <typename Target>
void publishLevelMatch(GainMatchMeasurement::Outcome outcome, const GainMatchMeasurement& measurement,
                       Target& t) noexcept
{
    constexpr auto order = std::memory_order_release;
    if (outcome == GainMatchMeasurement::Outcome::none)
        return;
    const bool ok = outcome == GainMatchMeasurement::Outcome::succeeded;
    t.levelMatchSucceeded.store(ok, order);
    t.levelMatchCompletions.fetch_add(1, std::memory_order_acq_rel);
    if (ok)
        t.levelMatchResultDb.store(measurement.resultDb(), order);
    t.levelMatchResultOk.store(ok, order);
    t.levelMatchDone.store(true, order);
}
} // namespace rezazu::pre
