/*
 * Chooses the oversampling for the PRE from the host rate and builds it: the rate gives a factor,
 * the factor a number of 2x stages, and the stages a framework oversampler that is already
 * initialised.
 */
#include "pre/dsp/PreOversampling.h"

#include "bus/common/StageMath.h"

#include <algorithm>

namespace rezazu::pre
{
int oversamplingFactorFor(double sampleRate) noexcept
{
    const double fs = rezazu::dsp::usableSampleRate(sampleRate);
    // Each step keeps the inner rate up: 44.1 kHz x 8, 88.2 kHz x 4 and 176.4 kHz x 2 all give
    // 352.8 kHz.
    return fs >= 176400.0 ? 2 : (fs >= 88200.0 ? 4 : 8);
}

int oversamplingStagesFor(int factor) noexcept
{
    return factor >= 8 ? 3 : (factor >= 4 ? 2 : 1);
}

std::unique_ptr<juce::dsp::Oversampling<float>> makePreOversampler(int channels, double sampleRate, int maxBlockSize)
{
    auto oversampler = std::make_unique<juce::dsp::Oversampling<float>>(
        (size_t) std::max(1, channels), (size_t) oversamplingStagesFor(oversamplingFactorFor(sampleRate)),
        juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    oversampler->initProcessing((size_t) std::max(1, maxBlockSize));
    return oversampler;
}
} // namespace rezazu::pre
