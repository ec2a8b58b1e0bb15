#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace rezazu::dsp
{
/** The loudness weighting curve (a +4 dB high shelf above about 1.7 kHz, then a
    second-order high-pass near 38 Hz) for two channels.

    The coefficients are designed in double for the prepared rate and stored as
    float; both channels share them. Each channel runs stage 1 then stage 2 as
    juce::dsp::IIR::Filter<float>.

    Thread contract: prepare() and reset() on the preparing thread while no
    audio runs (prepare allocates); processSample() on the audio thread only,
    never allocating or locking.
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

    KWeighting();

    /** Designs both stages for the rate and clears the filter states. */
    void prepare(double sampleRate);

    /** Clears the filter states; keeps the coefficients. */
    void reset() noexcept;

    /** Weights one sample of channel 0 or 1. */
    float processSample(int channel, float x) noexcept
    {
        auto& c = channels[(size_t) channel];
        return c.highPass.processSample(c.shelf.processSample(x));
    }

private:
    struct Channel
    {
        juce::dsp::IIR::Filter<float> shelf, highPass;
    };

    std::array<Channel, 2> channels;
};
} // namespace rezazu::dsp
