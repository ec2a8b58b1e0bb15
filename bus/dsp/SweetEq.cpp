/*
 * Runs a low shelf, a peak and a high shelf in series on up to two channels and blends the trimmed
 * result with the dry input. One smoothed amount sets the three gains and the trim, while a second
 * smoother fades the blend. setParameters() only moves the targets; process() follows them,
 * redesigning the filters between chunks while the amount ramps. Both channels share the
 * coefficients but keep separate filter memories.
 */
#include "bus/dsp/SweetEq.h"

#include "bus/common/StageMath.h"

#include <cmath>

namespace rezazu::bus
{
using rezazu::dsp::biquadSection;
using rezazu::dsp::busSample;
using rezazu::dsp::finiteOrZero;

namespace
{
// A non-finite percentage counts as 0 and the rest are held to 0..200, so 250 gives 200 and an
// amount of 2.
float percentIn(float percent) noexcept
{
    return std::isfinite(percent) ? juce::jlimit(0.0f, 200.0f, percent) : 0.0f;
}
} // namespace

SweetEq::SweetEq()
{
    for (size_t band = 0; band < 3; ++band)
    {
        // Second-order pass-through from the start, so the coefficient
        // objects never change size (and reallocate) once running.
        shared[band] = new juce::dsp::IIR::Coefficients<float>(1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    }
}

float SweetEq::highShelfFrequency(double sampleRate) noexcept
{
    // Keeps the corner below Nyquist: a usable rate of 8000 Hz gives 3920 Hz, 48000 Hz gives 6800
    // Hz.
    return (float) std::min(0.49 * rezazu::dsp::usableSampleRate(sampleRate), 6800.0);
}

void SweetEq::prepare(double sampleRate, bool sweetOn, float amountPercent) noexcept
{
    fs = rezazu::dsp::usableSampleRate(sampleRate);
    const float amount = percentIn(amountPercent) * 0.01f;

    amountSmoother.reset(fs, 0.06);
    onSmoother.reset(fs, 0.06);
    amountSmoother.setCurrentAndTargetValue(amount);
    onSmoother.setCurrentAndTargetValue(sweetOn && amount > 0.0f ? 1.0f : 0.0f);

    for (auto& c : shared)
        *c = std::array<float, 6>{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    // No clamped amount equals -1, so the next call designs for the new rate even if the amount is
    // unchanged.
    lastAmount = -1.0f;
    updateSweetCoefficients(amount);
    reset();
}

void SweetEq::reset() noexcept
{
    memories = {};
    // Both ramps jump to their targets, so no unfinished fade carries over the reset.
    amountSmoother.setCurrentAndTargetValue(amountSmoother.getTargetValue());
    onSmoother.setCurrentAndTargetValue(onSmoother.getTargetValue());
}

void SweetEq::setParameters(bool sweetOn, float amountPercent) noexcept
{
    const float percent = percentIn(amountPercent);
    rezazu::dsp::setTargetUnlessEqual(amountSmoother, percent * 0.01f);
    // Zero percent fades to dry even with the switch on.
    rezazu::dsp::setTargetUnlessEqual(onSmoother, sweetOn && percent > 0.0f ? 1.0f : 0.0f);
}

void SweetEq::updateSweetCoefficients(float amount) noexcept
{
    if (amount == lastAmount)
        return;

    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    const float x = std::isfinite(amount) ? juce::jlimit(0.0f, 2.0f, amount) : 0.0f;

    *shared[lowShelf] = Design::makeLowShelf(fs, 76.0f, 0.6f, juce::Decibels::decibelsToGain(2.8f * x));
    *shared[peak] = Design::makePeakFilter(fs, 620.0f, 0.55f, juce::Decibels::decibelsToGain(-0.5f * x));
    *shared[highShelf] =
        Design::makeHighShelf(fs, highShelfFrequency(fs), 0.58f, juce::Decibels::decibelsToGain(2.1f * x));

    // At x = 1 the bands get +2.8, -0.5 and +2.1 dB with a trim of -0.18 dB; x = 2 doubles each
    // figure.
    trim = juce::Decibels::decibelsToGain(-0.18f * x);
    lastAmount = amount;
    ++updates;
}

template <int channels>
void SweetEq::run(float* const* data, int start, int numSamples) noexcept
{
    // The memories and coefficients live in locals for the stretch; each
    // section is the framework's second-order processSample.
    std::array<std::array<float, 5>, 3> c;
    for (size_t b = 0; b < 3; ++b)
        for (size_t k = 0; k < 5; ++k)
            c[b][k] = shared[b]->getRawCoefficients()[k];
    auto m = memories;
    const float g = trim;

    for (int i = start; i < start + numSamples; ++i)
    {
        // Drawn once per frame, so both channels get the same blend and stereo does not run the
        // ramp twice as fast.
        const float w = onSmoother.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
        {
            float* d = data[ch];
            // Cleaned before filtering, because a NaN would stay in the recursive memories and
            // spoil later samples.
            const float x = finiteOrZero(d[i]);
            float y = x;
            for (size_t b = 0; b < 3; ++b)
                y = biquadSection(c[b][0], c[b][1], c[b][2], c[b][3], c[b][4], m[(size_t) ch][b], y);
            // At w = 0 this gives the clamped dry sample, yet the filters still run, so their
            // memories are current when the blend rises.
            d[i] = busSample(x + (y * g - x) * w);
        }
    }
    memories = m;
}

void SweetEq::process(juce::dsp::AudioBlock<float> block) noexcept
{
    const int channels = juce::jmin((int) block.getNumChannels(), 2);
    const int n = (int) block.getNumSamples();
    if (channels < 1)
        return;
    float* data[2] = {block.getChannelPointer(0), block.getChannelPointer((size_t) (channels - 1))};

    int pos = 0;
    while (pos < n)
    {
        updateSweetCoefficients(amountSmoother.getCurrentValue());
        // While the amount ramps, 100 samples run as 32, 32, 32 and 4, each with fresh
        // coefficients; a settled amount takes the rest in one stretch.
        const int chunk = amountSmoother.isSmoothing() ? juce::jmin(32, n - pos) : n - pos;

        if (channels == 2)
            run<2>(data, pos, chunk);
        else
            run<1>(data, pos, chunk);

        // run() advances only the blend ramp, so the amount ramp is moved on here by the same
        // number of samples.
        amountSmoother.skip(chunk);
        pos += chunk;
    }
}
} // namespace rezazu::bus
