#pragma once

#include <atomic>

namespace rezazu::bus
{
/** Peaks and energies of one stereo sub-block of input, taken from guarded
    samples (non-finite as 0, clamped to -8..8). The input analysis of the
    console-load stage produces them in its single pass; the bypass path uses
    measureInputLevels(). */
struct InputLevels
{
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    float peak = 0.0f;
    double energyLeft = 0.0;
    double energyRight = 0.0;
};

/** Guarded peaks and energies of a stereo sub-block. Audio thread, no side effects. */
InputLevels measureInputLevels(const float* left, const float* right, int numSamples) noexcept;

/** Everything the output stage measures for the editor, named like the
    processor's atomics. Initial values are the readouts of a processor that
    has not processed anything yet. */
struct MeterReadings
{
    float inputPeak = 0.0f, inputPeakLeft = 0.0f, inputPeakRight = 0.0f;
    float outputPeak = 0.0f, outputPeakLeft = 0.0f, outputPeakRight = 0.0f;
    float inputRms = 0.0f, inputRmsLeft = 0.0f, inputRmsRight = 0.0f;
    float outputRms = 0.0f, outputRmsLeft = 0.0f, outputRmsRight = 0.0f;
    float maxPeakHold = 0.0f;
    float maxPeakDb = -100.0f;
    float headroomDb = 60.0f;
    float rmsDb = -100.0f;
    float crestDb = 0.0f;
    float correlation = 1.0f;
    float stereoWidthDb = -100.0f;
    float balanceDb = 0.0f;
    float loudnessMomentary = -100.0f;
    float loudnessShortTerm = -100.0f;
    float loudnessIntegrated = -100.0f;

    /** Sum of squares of both channels of the sub-block after the output gain
        (what gain match compares with the dry signal). Not a meter. */
    double outputEnergy = 0.0;
};

/** Stores every reading into the same-named std::atomic<float> members of the
    target (the BUS processor) with release order. Audio thread. */
template <typename Target>
void publishMeterReadings(const MeterReadings& r, Target& t) noexcept
{
    constexpr auto order = std::memory_order_release;
    t.inputPeak.store(r.inputPeak, order);
    t.inputPeakLeft.store(r.inputPeakLeft, order);
    t.inputPeakRight.store(r.inputPeakRight, order);
    t.outputPeak.store(r.outputPeak, order);
    t.outputPeakLeft.store(r.outputPeakLeft, order);
    t.outputPeakRight.store(r.outputPeakRight, order);
    t.inputRms.store(r.inputRms, order);
    t.inputRmsLeft.store(r.inputRmsLeft, order);
    t.inputRmsRight.store(r.inputRmsRight, order);
    t.outputRms.store(r.outputRms, order);
    t.outputRmsLeft.store(r.outputRmsLeft, order);
    t.outputRmsRight.store(r.outputRmsRight, order);
    t.maxPeakHold.store(r.maxPeakHold, order);
    t.maxPeakDb.store(r.maxPeakDb, order);
    t.headroomDb.store(r.headroomDb, order);
    t.rmsDb.store(r.rmsDb, order);
    t.crestDb.store(r.crestDb, order);
    t.correlation.store(r.correlation, order);
    t.stereoWidthDb.store(r.stereoWidthDb, order);
    t.balanceDb.store(r.balanceDb, order);
    t.loudnessMomentary.store(r.loudnessMomentary, order);
    t.loudnessShortTerm.store(r.loudnessShortTerm, order);
    t.loudnessIntegrated.store(r.loudnessIntegrated, order);
}
} // namespace rezazu::bus
