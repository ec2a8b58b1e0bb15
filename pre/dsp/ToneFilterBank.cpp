/*
 * Runs up to four biquad sections in series on one or two channels. process() turns the requested
 * counts into one of eight fixed-size loops, which read the shared coefficients and keep separate
 * memories for each channel and stage.
 */
#include "pre/dsp/ToneFilterBank.h"

#include "bus/common/StageMath.h"

#include <algorithm>
#include <cmath>

namespace rezazu::pre
{
// The pointer must give five readable doubles for a valid stage; an index outside 0..3 is ignored
// before it is read.
void ToneFilterBank::setCoefficients(int stage, const double* c) noexcept
{
    if (stage < 0 || stage >= stageCount)
        return;
    sections[(size_t) stage] = {c[0], c[1], c[2], c[3], c[4]};
}

void ToneFilterBank::reset() noexcept
{
    memories = {};
}

// Only the memories of the stages and channels in use are loaded and stored back; the others keep
// their values until they run again or reset() clears them.
template <int stages, int channels>
void ToneFilterBank::run(float* const* channelData, int n) noexcept
{
    // The memories live in locals for the block; the section order and each
    // expression are those of the framework's processSample.
    std::array<std::array<std::array<double, 2>, stages>, channels> m;
    for (int k = 0; k < channels; ++k)
        for (int s = 0; s < stages; ++s)
            m[(size_t) k][(size_t) s] = memories[(size_t) k][(size_t) s];
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < channels; ++k)
        {
            double y = channelData[k][i];
            // Each section's output is the next one's input, kept in double until the last stage
            // is done.
            for (int s = 0; s < stages; ++s)
            {
                const auto& c = sections[(size_t) s];
                y = rezazu::dsp::biquadSection(c.b0, c.b1, c.b2, c.a1, c.a2, m[(size_t) k][(size_t) s], y);
            }
            channelData[k][i] = std::isfinite(y) ? (float) y : 0.0f;
        }
    for (int k = 0; k < channels; ++k)
        for (int s = 0; s < stages; ++s)
            memories[(size_t) k][(size_t) s] = m[(size_t) k][(size_t) s];
}

void ToneFilterBank::process(float* const* channelData, int numChannels, int numSamples, int stages) noexcept
{
    const int c = std::clamp(numChannels, 0, 2);
    const int n = std::max(numSamples, 0);
    if (c == 0)
        return;
    // The key is twice the stage count plus 1 for stereo: three stages on two channels give 3 x 2
    // + 1 = 7, so run<3, 2>. Zero stages give 0 or 1 and fall to the default.
    switch (std::clamp(stages, 0, stageCount) * 2 + (c == 2 ? 1 : 0))
    {
        case 2:
            run<1, 1>(channelData, n);
            return;
        case 3:
            run<1, 2>(channelData, n);
            return;
        case 4:
            run<2, 1>(channelData, n);
            return;
        case 5:
            run<2, 2>(channelData, n);
            return;
        case 6:
            run<3, 1>(channelData, n);
            return;
        case 7:
            run<3, 2>(channelData, n);
            return;
        case 8:
            run<4, 1>(channelData, n);
            return;
        case 9:
            run<4, 2>(channelData, n);
            return;
        default:
            for (int k = 0; k < c; ++k)
                rezazu::dsp::zeroNonFinite(channelData[k], n);
            return;
    }
}
} // namespace rezazu::pre
