/*
 * Models a console supply that dips under load. For each sample the supply advances, the sag it
 * holds sets a gain that divides the input, and the resulting load is stored as half-waves for the
 * following advance, so the sag always reacts to earlier samples. The sag depth goes through a
 * delay as long as the processed path, and compensate() then multiplies the output by the matching
 * gain. process() must therefore run before the colouring stages and compensate() after them, on
 * the same block.
 */
#include "pre/dsp/SupplySag.h"

#include "bus/common/StageMath.h"

#include <algorithm>
#include <cmath>

namespace rezazu::pre
{
namespace
{
float clean(float x) noexcept
{
    return std::isfinite(x) ? x : 0.0f;
}

/** A channel's draw input: its load clamped to -4..4, split into half-waves. */
rezazu::dsp::ConsoleSupply::HalfWaves halfWavesOf(double load) noexcept
{
    const double v = std::isfinite(load) ? std::clamp(load, -4.0, 4.0) : 0.0;
    return {std::max(v, 0.0), std::max(-v, 0.0)};
}
} // namespace

void SupplySag::prepare(double sampleRate, int maxBlockSize, int numChannels, double latencySamples)
{
    const double fs = std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
    blockSize = std::max(1, maxBlockSize);
    consoleSupply.prepare(fs, numChannels);
    sagBuffer.setSize(2, blockSize);
    sagDelay.prepare({fs, (juce::uint32) blockSize, 2});
    // The delay is prepared before its maximum is read, and the latency is clamped to that
    // maximum.
    const double latency = std::isfinite(latencySamples) ? latencySamples : 0.0;
    delaySamples = (float) std::clamp(latency, 0.0, (double) sagDelay.getMaximumDelayInSamples());
    sagDelay.setDelay(delaySamples);
    reset();
}

void SupplySag::reset() noexcept
{
    // The supply is prepared again with the rate and channel count it already holds, which returns
    // it to its starting state.
    consoleSupply.prepare(consoleSupply.sampleRate, consoleSupply.channels);
    sagBuffer.clear();
    sagDelay.reset();
    supplySettle = 0;
}

template <int processed, int supplyChannels>
void SupplySag::run(const Step& step) noexcept
{
    auto& s = consoleSupply;
    float* const* x = step.channelData;
    float* const* depth = step.sagDepth;
    for (int i = 0; i < step.numSamples; ++i)
    {
        s.advanceWith<supplyChannels>(step.aliveDrive);
        double loads[2] = {0.0, 0.0};
        for (int k = 0; k < processed; ++k)
        {
            const float v = x[k][i];
            if (depth != nullptr)
            {
                const auto& d = s.draw[(size_t) k];
                // The cap of 0.75 keeps g at 0.25 or more, so the division below stays bounded.
                // With a product of 0.2, g is 0.8: a sample of 0.4 becomes 0.5, the stored depth
                // is 0.2, and compensate() multiplies by 0.8 again.
                const double g = 1.0 - std::min(s.sag * 0.5 * s.aliveFollower * (d.positive + d.negative), 0.75);
                depth[k][i] = (float) (1.0 - g); // delayed by the caller
                x[k][i] = (float) (v / g);
                const double y = std::clamp(step.drive * v / g, -8.0, 8.0);
                // A soft curve limits the load: y = 2 gives 2 / 1.5 = 1.33 and y = 8 gives 8 / 3 =
                // 2.67. The factor g scales the load down with the sag.
                loads[k] = g * y / (1.0 + 0.25 * std::abs(y));
            }
            else
            {
                const double y = std::clamp(step.drive * v, -8.0, 8.0);
                loads[k] = y / (1.0 + 0.25 * std::abs(y));
            }
        }
        // Supply channels without an input channel get a zero load, so no old draw stays behind in
        // them.
        for (int k = 0; k < supplyChannels; ++k)
            s.halfWaves[(size_t) k] = halfWavesOf(k < processed ? loads[k] : 0.0);
    }
}

bool SupplySag::process(float* const* channelData, int numChannels, int numSamples, bool alive, float headroomFactor,
                        float inputPush) noexcept
{
    auto& s = consoleSupply;
    const int c = std::clamp(numChannels, 0, 2);
    const int n = std::clamp(numSamples, 0, blockSize);
    const double drive = 1.0 + 1.5 * (double) clean(headroomFactor) + (double) clean(inputPush);

    bool sagBranch;
    if (alive || s.aliveFollower != 0.0)
    {
        // Reloaded in every active block, this counts the samples until the last depth has left
        // the delay. A delay of 10.5 gives 11 + 1 = 12; quiet blocks of 8 then take it to 4 and 0,
        // both still on the sag branch, and the third block is quiet.
        supplySettle = (int) std::ceil(delaySamples) + 1;
        sagBranch = true;
    }
    else
    {
        const int old = supplySettle;
        supplySettle = std::max(old - n, 0);
        sagBranch = old > 0;
    }

    for (int k = 0; k < c; ++k)
        rezazu::dsp::zeroNonFinite(channelData[k], n);
    const Step step{channelData, sagBranch ? sagBuffer.getArrayOfWritePointers() : nullptr, n, alive ? 1.0 : 0.0,
                    drive};
    // The channel counts are turned into template arguments here, so the per-sample loop has fixed
    // inner bounds.
    if (s.channels == 2)
        c == 2 ? run<2, 2>(step) : (c == 1 ? run<1, 2>(step) : run<0, 2>(step));
    else
        c >= 1 ? run<1, 1>(step) : run<0, 1>(step);

    if (sagBranch)
        for (int k = 0; k < c; ++k)
            sagDelay.process(k, sagBuffer.getWritePointer(k), n);
    return sagBranch;
}

void SupplySag::compensate(float* const* channelData, int numChannels, int numSamples) const noexcept
{
    const int c = std::clamp(numChannels, 0, 2);
    const int n = std::clamp(numSamples, 0, blockSize);
    for (int k = 0; k < c; ++k)
    {
        const float* depth = sagBuffer.getReadPointer(k);
        for (int i = 0; i < n; ++i)
            channelData[k][i] = clean(channelData[k][i] * (1.0f - depth[i]));
    }
}
} // namespace rezazu::pre
