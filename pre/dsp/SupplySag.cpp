#include "pre/dsp/SupplySag.h"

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
    const double latency = std::isfinite(latencySamples) ? latencySamples : 0.0;
    delaySamples = (float) std::clamp(latency, 0.0, (double) sagDelay.getMaximumDelayInSamples());
    sagDelay.setDelay(delaySamples);
    reset();
}

void SupplySag::reset() noexcept
{
    consoleSupply.prepare(consoleSupply.sampleRate, consoleSupply.channels);
    sagBuffer.clear();
    sagDelay.reset();
    supplySettle = 0;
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
        supplySettle = (int) std::ceil(delaySamples) + 1;
        sagBranch = true;
    }
    else
    {
        const int old = supplySettle;
        supplySettle = std::max(old - n, 0);
        sagBranch = old > 0;
    }

    double loads[2] = {0.0, 0.0};
    for (int i = 0; i < n; ++i)
    {
        s.advance(alive ? 1.0f : 0.0f);
        for (int k = 0; k < c; ++k)
        {
            const float x = clean(channelData[k][i]);
            if (sagBranch)
            {
                const auto& d = s.draw[(size_t) k];
                const double g = 1.0 - std::min(s.sag * 0.5 * s.aliveFollower * (d.positive + d.negative), 0.75);
                sagBuffer.setSample(k, i, (float) (1.0 - g)); // delayed below
                channelData[k][i] = (float) (x / g);
                const double y = std::clamp(drive * x / g, -8.0, 8.0);
                loads[k] = g * y / (1.0 + 0.25 * std::abs(y));
            }
            else
            {
                channelData[k][i] = x;
                const double y = std::clamp(drive * x, -8.0, 8.0);
                loads[k] = y / (1.0 + 0.25 * std::abs(y));
            }
        }
        for (int k = 0; k < s.channels; ++k)
            s.halfWaves[(size_t) k] = halfWavesOf(k < c ? loads[k] : 0.0);
    }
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
