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

/** A new framework oversampler with the settings of the PRE's two (the
    analogue stage's and the side value's): `channels` channels (at least 1),
    the factor of the rate, half-band polyphase IIR filters at maximum
    quality, integer latency, initProcessing(maxBlockSize) done. Allocates:
    call it on the preparing thread.

    PreOversampler (PreOversampler.h) gives the same samples, latency and
    round-trip response about six times faster and down-samples the
    analogue and side blocks in one pass; to switch, hold
    std::unique_ptr<PreOversampler>, create it with
    std::make_unique<PreOversampler>(channels, sampleRate, maxBlockSize) and
    call analogue.processSamplesDownWith(side, buffer, sideBuffer) where both
    down-samplings happen. The calls are otherwise the same. */
std::unique_ptr<juce::dsp::Oversampling<float>> makePreOversampler(int channels, double sampleRate, int maxBlockSize);
} // namespace rezazu::pre
