/*
 * Adds opposite-signed high-passed signal to a stereo pair, at a depth that glides with the ALIVE
 * amount. Each block first sets the target and sign, then each sample moves the amount one step,
 * derives the depth and runs two one-pole filters per channel. The amount and filter memories
 * carry over between blocks, so prepare() must come first.
 */
#include "pre/dsp/StereoAlive.h"

#include <algorithm>
#include <cmath>

namespace rezazu::pre
{
void StereoAlive::prepare(double sampleRate) noexcept
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    const double fs =
        std::isfinite(sampleRate) && sampleRate > 0.0 ? std::clamp(sampleRate, 8000.0, 768000.0) : 48000.0;
    step = 1.0 / (0.05 * fs);
    coefficient = 1.0 - std::exp(-twoPi * 700.0 / fs);
    reset();
}

void StereoAlive::reset() noexcept
{
    current = target = 1.0;
    clearMemories();
}

void StereoAlive::clearMemories() noexcept
{
    low = {};
    band = {};
    active = false;
}

void StereoAlive::process(float* const* channelData, int numChannels, int numSamples, bool alive, float toneAliveAmount,
                          int internal) noexcept
{
    if (numChannels < 2)
        return;
    // The finite test and the > 1 test send NaN, infinity and small amounts to the resting value
    // 1.
    target = alive && std::isfinite(toneAliveAmount) && toneAliveAmount > 1.0f ? std::min((double) toneAliveAmount, 4.0)
                                                                               : 1.0;
    sign = internal % 2 == 0 ? 1.0 : -1.0;
    // The exact comparison can succeed because the glide adds the whole remaining difference once
    // it is below one step.
    if (current == 1.0 && target == 1.0)
    {
        if (active)
            clearMemories();
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        current += std::clamp(target - current, -step, step);
        // An amount of 4 gives 0.075 x 3 / 3 = 0.075, an amount of 2 gives 0.025 and 1 gives
        // exactly 0.
        const double depth = 0.075 * (current - 1.0) / 3.0;
        if (depth == 0.0)
        {
            // Reached when the glide arrives at 1 inside a block: the filters are cleared once, so
            // a later start does not begin from old signal.
            if (active)
                clearMemories();
            continue;
        }
        active = true;
        for (int k = 0; k < 2; ++k)
        {
            const float raw = channelData[k][i];
            const double x = std::isfinite(raw) ? raw : 0.0;
            low[(size_t) k] += coefficient * (x - low[(size_t) k]);
            // Input minus its low-pass is the first high-pass; doing the same to h below gives the
            // second.
            const double h = x - low[(size_t) k];
            band[(size_t) k] += coefficient * (h - band[(size_t) k]);
            const double s = k == 0 ? sign : -sign;
            const auto y = (float) (x + depth * s * (h - band[(size_t) k]));
            channelData[k][i] = std::isfinite(y) ? y : 0.0f;
        }
    }
}
} // namespace rezazu::pre
