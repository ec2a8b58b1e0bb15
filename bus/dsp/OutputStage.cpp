/*
 * Applies a gliding output gain to a stereo sub-block and derives the meter readings from what is
 * heard. process() and measureBypass() share one path: meterSamples() gathers sums and peaks and
 * feeds the loudness windows, then finish() turns these into the readings held in current.
 * finish() has to come second, because it reads the loudness windows just fed. A meter reset is
 * served before the samples are metered, so the same sub-block already counts towards the new peak
 * hold and loudness history.
 */
#include "OutputStage.h"

#include "bus/common/StageMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace rezazu::bus
{
using rezazu::dsp::busSample;
using rezazu::dsp::finiteOrZero;
using rezazu::dsp::usableSampleRate;

namespace
{
float dbToGain(float db) noexcept
{
    return juce::Decibels::decibelsToGain(finiteOrZero(db));
}

/** 20 log10 of a linear level, at least -100, and -100 for 0. */
float levelDb(double linear) noexcept
{
    // Written as a negated comparison so that NaN also takes this branch.
    if (!(linear > 0.0))
        return -100.0f;
    return (float) std::max(20.0 * std::log10(linear), -100.0);
}

double ratioDb(double numerator, double denominator) noexcept
{
    // Both sides are floored, so silence against silence gives 0 dB and not a division by zero.
    return 10.0 * std::log10(std::max(numerator, 1.0e-18) / std::max(denominator, 1.0e-18));
}

float capAtOne(float x) noexcept
{
    return std::min(x, 1.0f);
}
} // namespace

InputLevels measureInputLevels(const float* left, const float* right, int numSamples) noexcept
{
    InputLevels levels;
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = busSample(left[i]);
        const float r = busSample(right[i]);
        // These are plain sums of squares; finish() divides them by the sample count, so it needs
        // the same numSamples.
        levels.energyLeft += (double) l * l;
        levels.energyRight += (double) r * r;
        levels.peakLeft = std::max(levels.peakLeft, std::abs(l));
        levels.peakRight = std::max(levels.peakRight, std::abs(r));
    }
    levels.peak = std::max(levels.peakLeft, levels.peakRight);
    return levels;
}

void OutputStage::prepare(double newSampleRate, float outputDb)
{
    sampleRate = usableSampleRate(newSampleRate);
    // The share of the remaining distance kept per sample. At 48 kHz it is exp(-1/864), about
    // 0.99884, so after 864 samples some 37 % of a gain change is still to go.
    gainCoefficient = (float) std::exp(-1.0 / (0.018 * sampleRate));
    weighting.prepare(sampleRate);
    loudness.prepare(sampleRate);
    reset(outputDb);
}

void OutputStage::reset(float outputDb) noexcept
{
    // The gain jumps straight to its target here, so playback after a reset starts without a
    // glide. A non-finite setting counts as 0 dB.
    gain = dbToGain(outputDb);
    weighting.reset();
    loudness.reset();
    inputState = outputState = 0.0;
    inputLeftState = inputRightState = 0.0;
    outputLeftState = outputRightState = 0.0;
    correlationLL = correlationRR = correlationLR = 0.0;
    current = MeterReadings{};
}

template <bool applyGain>
OutputStage::Sums OutputStage::meterSamples(const float* srcLeft, const float* srcRight, float* dstLeft,
                                            float* dstRight, int numSamples, float target) noexcept
{
    Sums s;
    float g = gain;

    // In runs: the levels and sums of a run first, then its weighted
    // energies, then the loudness windows, each in sample order.
    constexpr int run = 64;
    float heardLeft[run], heardRight[run];
    double energy[run];

    for (int start = 0; start < numSamples; start += run)
    {
        const int m = std::min(run, numSamples - start);
        for (int j = 0; j < m; ++j)
        {
            const int i = start + j;
            float l, r;
            if constexpr (applyGain)
            {
                // The gain moves before it is used, so even the first sample of a sub-block is
                // already a step nearer the target.
                g = target + (g - target) * gainCoefficient;
                l = busSample(srcLeft[i] * g);
                r = busSample(srcRight[i] * g);
                dstLeft[i] = l;
                dstRight[i] = r;
            }
            else
            {
                juce::ignoreUnused(dstLeft, dstRight, target);
                l = busSample(srcLeft[i]);
                r = busSample(srcRight[i]);
            }
            heardLeft[j] = l;
            heardRight[j] = r;

            s.left += (double) l * l;
            s.right += (double) r * r;
            s.peakLeft = std::max(s.peakLeft, std::abs(l));
            s.peakRight = std::max(s.peakRight, std::abs(r));

            const double dl = l, dr = r;
            s.cross += dl * dr;
            // With equal channels of 0.5, mid is 0.5 and side is 0; with opposite ones the two
            // swap.
            const double mid = (dl + dr) * 0.5, side = (dl - dr) * 0.5;
            s.mid += mid * mid;
            s.side += side * side;
        }

        // The weighting works on the guarded samples as heard, after the gain. Its memories and
        // the loudness windows carry over between runs, so the split into 64 does not show in the
        // result.
        weighting.processEnergy(heardLeft, heardRight, energy, m);
        loudness.push(energy, m);
    }

    // Only the gain path stores the glide's position; metering a bypass leaves it where it was.
    if constexpr (applyGain)
        gain = g;
    return s;
}

void OutputStage::serveMeterReset() noexcept
{
    current.maxPeakHold = 0.0f;
    current.maxPeakDb = -100.0f;
    loudness.reset();
    // The integrated readout has to be set by hand: after loudness.reset() nothing is dirty, so
    // finish() would leave the old value standing until the next gating block.
    current.loudnessMomentary = current.loudnessShortTerm = current.loudnessIntegrated = -100.0f;
}

const MeterReadings& OutputStage::process(float* left, float* right, int numSamples, float outputDb,
                                          const InputLevels& input, bool meterReset) noexcept
{
    if (numSamples <= 0)
        return current;
    juce::ScopedNoDenormals noDenormals;
    if (meterReset)
        serveMeterReset();
    // Source and destination are the same buffers, which works because each sample is read before
    // it is written. The input levels must therefore have been measured beforehand.
    const auto out = meterSamples<true>(left, right, left, right, numSamples, dbToGain(outputDb));
    finish(out, input, numSamples);
    return current;
}

const MeterReadings& OutputStage::measureBypass(const float* inputLeft, const float* inputRight, const float* heardLeft,
                                                const float* heardRight, int numSamples, bool meterReset) noexcept
{
    if (numSamples <= 0)
        return current;
    juce::ScopedNoDenormals noDenormals;
    if (meterReset)
        serveMeterReset();
    const auto input = measureInputLevels(inputLeft, inputRight, numSamples);
    // The null destinations and the target of 1 are not used in this variant.
    const auto out = meterSamples<false>(heardLeft, heardRight, nullptr, nullptr, numSamples, 1.0f);
    finish(out, input, numSamples);
    return current;
}

void OutputStage::finish(const Sums& out, const InputLevels& input, int numSamples) noexcept
{
    auto& r = current;
    const double n = numSamples;
    const float outPeak = std::max(out.peakLeft, out.peakRight);

    r.outputEnergy = out.left + out.right;

    r.inputPeak = capAtOne(input.peak);
    r.inputPeakLeft = capAtOne(input.peakLeft);
    r.inputPeakRight = capAtOne(input.peakRight);
    r.outputPeak = capAtOne(outPeak);
    r.outputPeakLeft = capAtOne(out.peakLeft);
    r.outputPeakRight = capAtOne(out.peakRight);

    // 400 ms ballistics, advanced once per sub-block.
    const double q = std::exp(-n / (0.4 * sampleRate));
    const auto follow = [q](double& state, double meanSquare) { state = meanSquare + (state - meanSquare) * q; };
    const double channels = 2.0;
    follow(inputState, (input.energyLeft + input.energyRight) / std::max(1.0, channels * n));
    follow(outputState, (out.left + out.right) / std::max(1.0, channels * n));
    follow(inputLeftState, input.energyLeft / n);
    follow(inputRightState, input.energyRight / n);
    follow(outputLeftState, out.left / n);
    follow(outputRightState, out.right / n);

    const auto rms = [](double state) { return (float) std::min(std::sqrt(state), 1.0); };
    r.inputRms = rms(inputState);
    r.outputRms = rms(outputState);
    r.inputRmsLeft = rms(inputLeftState);
    r.inputRmsRight = rms(inputRightState);
    r.outputRmsLeft = rms(outputLeftState);
    r.outputRmsRight = rms(outputRightState);

    // The hold takes the uncapped peak, unlike the readouts above, so maxPeakDb can rise above 0
    // dB.
    r.maxPeakHold = std::max(r.maxPeakHold, outPeak);
    r.maxPeakDb = levelDb(r.maxPeakHold);
    r.rmsDb = levelDb(std::sqrt(outputState));
    // A held peak of -6 dB leaves 6 dB of headroom; silence is capped at 60, and a peak over 0 dB
    // gives 0.
    r.headroomDb = r.maxPeakDb <= 0.0f ? std::min(-r.maxPeakDb, 60.0f) : 0.0f;
    r.crestDb = std::clamp(r.maxPeakDb - r.rmsDb, 0.0f, 60.0f);

    follow(correlationLL, out.left / n);
    follow(correlationRR, out.right / n);
    follow(correlationLR, out.cross / n);
    // The floor under the root keeps silence from dividing by zero; it then reads as 0.
    r.correlation =
        (float) std::clamp(correlationLR / std::sqrt(std::max(correlationLL * correlationRR, 1.0e-18)), -1.0, 1.0);
    // Width and balance come from this sub-block alone, without ballistics. A mono signal has no
    // side energy and lands on the -60 limit.
    r.stereoWidthDb = (float) std::clamp(ratioDb(out.side, out.mid), -60.0, 24.0);
    r.balanceDb = (float) std::clamp(ratioDb(out.left, out.right), -24.0, 24.0);

    r.loudnessMomentary = loudness.momentary();
    r.loudnessShortTerm = loudness.shortTerm();
    if (loudness.integratedDirty())
        r.loudnessIntegrated = loudness.integrated();
}
} // namespace rezazu::bus
