/*
 * Turns a drive in dB into a per-sample gain and two inverse curves, one immediate and one delayed
 * by the latency. After prepare(), beginBlock() decides once per block whether to compensate, and
 * nextGain() must then run once per sample in order, because each compensating call advances the
 * delay line.
 */
#include "PreDrive.h"

#include <cmath>

namespace rezazu::dsp
{
void PreDrive::prepare(double sampleRate, int maxBlockSize, double latencySamples)
{
    const int block = juce::jmax(1, maxBlockSize);
    gain.reset((int) std::floor(0.03 * sampleRate));
    gain.setCurrentAndTargetValue(1.0f);
    gains.setSize(2, block, false, true, false);
    gains.clear();
    inverseDelay.prepare({sampleRate, (juce::uint32) block, 1});
    inverseDelay.reset();
    const double latency = std::isfinite(latencySamples) ? juce::jlimit(0.0, 8191.0, latencySamples) : 0.0;
    inverseDelay.setDelay((float) latency);
    holdSamples = (int) std::ceil(latency) + 2;
    holdRemaining = 0;
    compensating = ramping = false;
    currentGain = currentInverse = 1.0f;
}

void PreDrive::beginBlock(float driveDb, int numSamples) noexcept
{
    const float d = std::isfinite(driveDb) ? juce::jlimit(0.0f, 24.0f, driveDb) : 0.0f;
    // Never below 1, which multiplicative smoothing needs since it cannot ramp to zero; 6 dB gives
    // about 1.995.
    const float target = std::pow(10.0f, d / 20.0f);
    if (target != gain.getTargetValue())
        gain.setTargetValue(target);
    ramping = gain.isSmoothing();
    currentGain = gain.getCurrentValue();
    currentInverse = 1.0f / currentGain;
    if (ramping || currentGain != 1.0f)
    {
        holdRemaining = holdSamples;
        compensating = true;
    }
    else
    {
        // Tested before the subtraction, so the block in which the hold ends is still compensated
        // whole: 63 held samples in blocks of 32 go 63, 31, 0 and cover two blocks.
        compensating = holdRemaining > 0;
        holdRemaining = juce::jmax(holdRemaining - numSamples, 0);
    }
}

float PreDrive::nextGain(int i) noexcept
{
    if (!compensating)
        return 1.0f;
    const float g = ramping ? gain.getNextValue() : currentGain;
    const float inverse = 1.0f / g;
    gains.setSample(0, i, inverse);
    // The line carries 1 - 1/g, so its cleared state reads as unity gain; a gain of 2 stores 0.5.
    inverseDelay.pushSample(0, 1.0f - inverse);
    gains.setSample(1, i, 1.0f - inverseDelay.popSample(0));
    return g;
}
} // namespace rezazu::dsp
