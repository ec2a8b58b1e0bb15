#pragma once

#include "MeterReadings.h"
#include "KWeighting.h"
#include "LoudnessMeter.h"

namespace rezazu::bus
{
/** The BUS's last stage: the smoothed OUTPUT gain, then every meter the editor
    shows (input and output peaks and RMS, held peak, headroom and crest,
    correlation, width, balance, momentary, short-term and integrated
    loudness).

    The output gain glides towards its target with an 18 ms one-pole per
    sample. RMS and correlation use 400 ms ballistics updated once per
    sub-block. Loudness is K-weighted, summed over both channels and fed to a
    rezazu::dsp::LoudnessMeter one sample energy at a time.

    A meter reset (the editor's request, taken by the caller with an atomic
    exchange) clears the peak hold and the loudness history and restarts the
    loudness readouts at -100; it leaves the RMS and correlation ballistics and
    the output gain alone.

    Thread contract: prepare() and reset() on the preparing thread while no
    audio runs (prepare allocates the loudness ring); process(),
    measureBypass() and the accessors on the audio thread only. process() and
    measureBypass() never allocate, lock or throw.
*/
class OutputStage
{
public:
    /** Designs the weighting, sizes the loudness history and clears every
        meter; the output gain starts at outputDb. */
    void prepare(double sampleRate, float outputDb);

    /** Clears all state as prepare() leaves it, without allocating. */
    void reset(float outputDb) noexcept;

    /** Applies the output gain to the stereo sub-block in place (each written
        sample guarded to -8..8, non-finite as 0) and meters it. input holds the
        input analysis of the same sub-block. Returns the readings to publish. */
    const MeterReadings& process(float* left, float* right, int numSamples, float outputDb,
                                    const InputLevels& input, bool meterReset) noexcept;

    /** Meters without processing, while the main chain is not running: the
        input meters from input, the output, loudness and image meters from the
        signal the listener hears. Neither buffer is written and the output gain
        does not move. */
    const MeterReadings& measureBypass(const float* inputLeft, const float* inputRight, const float* heardLeft,
                                          const float* heardRight, int numSamples, bool meterReset) noexcept;

    /** Feeds one K-weighted sample energy to the loudness windows and the
        integrated-loudness histogram. */
    void pushLoudnessFrameEnergy(double energy) noexcept { loudness.push(energy); }

    const MeterReadings& readings() const noexcept { return current; }
    float outputGain() const noexcept { return gain; }
    const rezazu::dsp::LoudnessMeter& loudnessMeter() const noexcept { return loudness; }

private:
    struct Sums
    {
        double left = 0.0, right = 0.0, cross = 0.0, mid = 0.0, side = 0.0;
        float peakLeft = 0.0f, peakRight = 0.0f;
    };

    template <bool applyGain>
    Sums meterSamples(const float* srcLeft, const float* srcRight, float* dstLeft, float* dstRight,
                      int numSamples, float targetGain) noexcept;
    void serveMeterReset() noexcept;
    void finish(const Sums& out, const InputLevels& input, int numSamples) noexcept;

    double sampleRate = 48000.0;
    float gain = 1.0f;
    float gainCoefficient = 0.0f;
    rezazu::dsp::KWeighting weighting;
    rezazu::dsp::LoudnessMeter loudness;

    double inputState = 0.0, outputState = 0.0;
    double inputLeftState = 0.0, inputRightState = 0.0;
    double outputLeftState = 0.0, outputRightState = 0.0;
    double correlationLL = 0.0, correlationRR = 0.0, correlationLR = 0.0;
    MeterReadings current;
};
} // namespace rezazu::bus
