#pragma once

#include "bus/common/StageMath.h"

#include <array>
#include <cstddef>

namespace rezazu::dsp
{
/** The loudness weighting curve (a +4 dB high shelf above about 1.7 kHz, then a
    second-order high-pass near 38 Hz) for two channels.

    The coefficients are designed in double for the prepared rate and stored as
    float; both channels share them. Each channel runs stage 1 then stage 2,
    each computing exactly what juce::dsp::IIR::Filter<float>::processSample
    computes (out = b0 x + s1; s1 = b1 x - a1 out + s2; s2 = b2 x - a2 out).

    Thread contract: prepare() and reset() on the preparing thread while no
    audio runs; processSample() and processEnergy() on the audio thread only.
    Nothing allocates or locks.
*/
class KWeighting
{
public:
    /** Normalised biquad coefficients {b0, b1, b2, a1, a2} (a0 = 1). */
    using Biquad = std::array<double, 5>;

    /** Stage 1, the high shelf, for sample rate fs. */
    static Biquad shelfStage(double sampleRate) noexcept;

    /** Stage 2, the high-pass, for sample rate fs. Its b coefficients are 1, -2, 1
        and are not normalised. */
    static Biquad highPassStage(double sampleRate) noexcept;

    /** Designs both stages for the rate and clears the filter states. */
    void prepare(double sampleRate) noexcept;

    /** Clears the filter states; keeps the coefficients. */
    void reset() noexcept;

    /** Weights one sample of channel 0 or 1. */
    float processSample(int channel, float x) noexcept
    {
        auto& m = memories[(std::size_t) channel];
        return section(stages[1], m[1], section(stages[0], m[0], x));
    }

    /** energy[i] = kl^2 + kr^2 in double for the weighted samples kl, kr of
        left[i] and right[i]: the same as processSample on channel 0 then 1
        for each i, with the memories in locals for the run. */
    void processEnergy(const float* left, const float* right, double* energy, int numSamples) noexcept;

private:
    using Section = std::array<float, 5>; // b0, b1, b2, a1, a2
    using Memory = std::array<float, 2>;

    static float section(const Section& c, Memory& s, float x) noexcept
    {
        return biquadSection(c[0], c[1], c[2], c[3], c[4], s, x);
    }

    std::array<Section, 2> stages{Section{1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, Section{1.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
    std::array<std::array<Memory, 2>, 2> memories{}; // [channel][stage]
};
} // namespace rezazu::dsp
