#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace rezazu::pre
{
/** The oversampling of the PRE's analogue stage: 8x below 88.2 kHz, 4x below
    176.4 kHz, 2x above (the rate is first clamped to 8 kHz .. 768 kHz). */
int oversamplingFactorFor(double sampleRate) noexcept;

/** Number of cascaded 2x stages of a factor (2 -> 1, 4 -> 2, 8 -> 3): what
    juce::dsp::Oversampling takes. */
int oversamplingStagesFor(int factor) noexcept;

/** A new oversampler as the PRE prepares both of its own (the analogue
    stage's and the side value's): `channels` channels (at least 1), the
    factor of the rate, half-band polyphase IIR filters at maximum quality,
    integer latency, initProcessing(maxBlockSize) done. Allocates: call it on
    the preparing thread. */
std::unique_ptr<juce::dsp::Oversampling<float>> makePreOversampler(int channels, double sampleRate, int maxBlockSize);
} // namespace rezazu::pre
