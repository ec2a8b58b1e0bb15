#include "bus/dsp/SweetEq.h"

#include "bus/common/StageMath.h"

#include <cmath>

namespace rezazu::bus
{
using rezazu::dsp::busSample;
using rezazu::dsp::finiteOrZero;

namespace
{
float percentIn(float percent) noexcept
{
    return std::isfinite(percent) ? juce::jlimit(0.0f, 200.0f, percent) : 0.0f;
}
} // namespace

SweetEq::SweetEq()
{
    for (size_t band = 0; band < 3; ++band)
    {
        // Second-order pass-through from the start, so the filters never
        // change order (and reallocate) once running.
        shared[band] = new juce::dsp::IIR::Coefficients<float>(1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        for (auto& channel : filters)
        {
            channel[band].coefficients = shared[band];
            channel[band].reset();
        }
    }
}

float SweetEq::highShelfFrequency(double sampleRate) noexcept
{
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
    lastAmount = -1.0f;
    updateSweetCoefficients(amount);
    reset();
}

void SweetEq::reset() noexcept
{
    for (auto& channel : filters)
        for (auto& f : channel)
            f.reset();
    amountSmoother.setCurrentAndTargetValue(amountSmoother.getTargetValue());
    onSmoother.setCurrentAndTargetValue(onSmoother.getTargetValue());
}

void SweetEq::setParameters(bool sweetOn, float amountPercent) noexcept
{
    const float percent = percentIn(amountPercent);
    rezazu::dsp::setTargetUnlessEqual(amountSmoother, percent * 0.01f);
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

    trim = juce::Decibels::decibelsToGain(-0.18f * x);
    lastAmount = amount;
    ++updates;
}

void SweetEq::process(juce::dsp::AudioBlock<float> block) noexcept
{
    const int channels = juce::jmin((int) block.getNumChannels(), 2);
    const int n = (int) block.getNumSamples();
    if (channels < 1)
        return;

    int pos = 0;
    while (pos < n)
    {
        updateSweetCoefficients(amountSmoother.getCurrentValue());
        const int chunk = amountSmoother.isSmoothing() ? juce::jmin(32, n - pos) : n - pos;

        for (int i = pos; i < pos + chunk; ++i)
        {
            const float w = onSmoother.getNextValue();
            for (int ch = 0; ch < channels; ++ch)
            {
                auto& f = filters[(size_t) ch];
                float* data = block.getChannelPointer((size_t) ch);
                const float x = finiteOrZero(data[i]);
                const float y = f[highShelf].processSample(f[peak].processSample(f[lowShelf].processSample(x)));
                data[i] = busSample(x + (y * trim - x) * w);
            }
        }

        amountSmoother.skip(chunk);
        pos += chunk;
    }
}
} // namespace rezazu::bus
