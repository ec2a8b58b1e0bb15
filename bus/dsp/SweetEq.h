#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace rezazu::bus
{
/** SWEET: a fixed smile-shaped equaliser (76 Hz low shelf, 620 Hz gentle dip,
    high shelf at min(0.49 fs, 6800 Hz)) plus a small trim, all scaled by the
    amount (0..2). The "sweet" switch fades the equaliser in and out over
    60 ms; it also fades out when the amount is 0. While the amount glides the
    bands are recomputed every 32 samples.

    The stage owns its filters (three bands per channel, the two channels of a
    band sharing one coefficient object that is rewritten in place, never
    reallocated), the sweet-amount smoother and the sweet-on smoother. Each
    band computes exactly what juce::dsp::IIR::Filter<float>::processSample
    computes for its coefficients, but in one loop over a stretch with the
    coefficients and memories in locals, both channels side by side.

    Thread contract: prepare() on the preparing thread while no audio runs
    (allocates the coefficient objects); setParameters(), process(), reset()
    and updateSweetCoefficients() on the audio thread (noexcept, no
    allocation, no locks). At most two channels are processed.
*/
class SweetEq
{
public:
    enum Band
    {
        lowShelf = 0,
        peak = 1,
        highShelf = 2
    };

    SweetEq();

    /** Sets the rate (clamped to 8 kHz..768 kHz), the two smoothers at once to
        the given parameter values, clears the filters and computes the bands
        for the amount. */
    void prepare(double sampleRate, bool sweetOn, float amountPercent) noexcept;

    /** Clears the filter states; the smoothers jump to their targets. */
    void reset() noexcept;

    /** Parameter values of one sub-block: "sweet" and "sweetamount" (0..200).
        The amount target is amountPercent x 0.01; the on target is 1 while the
        switch is on and the amount above 0. */
    void setParameters(bool sweetOn, float amountPercent) noexcept;

    void process(juce::dsp::AudioBlock<float> block) noexcept;

    /** Recomputes the bands and the trim for an amount (0..2) unless it equals
        the last amount exactly. */
    void updateSweetCoefficients(float amount) noexcept;

    // Inspection for tests.
    const juce::dsp::IIR::Coefficients<float>& coefficients(Band band) const noexcept { return *shared[(size_t) band]; }
    float getTrim() const noexcept { return trim; }
    float getLastAmount() const noexcept { return lastAmount; }
    float getMix() const noexcept { return onSmoother.getCurrentValue(); }
    float getAmount() const noexcept { return amountSmoother.getCurrentValue(); }
    int coefficientUpdates() const noexcept { return updates; }
    static float highShelfFrequency(double sampleRate) noexcept;

private:
    double fs = 48000.0;
    std::array<juce::dsp::IIR::Coefficients<float>::Ptr, 3> shared;
    std::array<std::array<std::array<float, 2>, 3>, 2> memories{}; // [channel][band]
    float trim = 1.0f;
    float lastAmount = -1.0f;
    int updates = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amountSmoother, onSmoother;

    template <int channels>
    void run(float* const* data, int start, int numSamples) noexcept;
};
} // namespace rezazu::bus
