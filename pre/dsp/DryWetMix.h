#pragma once

#include "host/AlignDelay.h"
#include "host/ThiranDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace rezazu::pre
{
/** The PRE's dry/wet mix: the framework's dry/wet mixer with the linear rule
    (dry gain 1 - p, wet gain p, both ramping over 50 ms) and a wet latency
    equal to the PRE's total latency, so the dry input it mixes in lines up
    with the processed path. It gives the samples juce::dsp::DryWetMixer
    gives for the same calls (a zero's sign aside), without its per-sample
    delay calls: a whole-sample latency runs through an inline block delay,
    a fractional one through the block form of the framework's Thiran line
    (rezazu::dsp::ThiranDelay, the same samples as the line the framework's
    mixer uses).

    Per block, pushDry() first (the dry copy of the block's input, before any
    gain), mix() later on the processed block. Non-finite dry samples are
    stored as 0, the others limited to +-10^4 (the framework's delay would
    otherwise keep an overflow in its allpass memory for good), and a
    non-finite mixed sample is written as 0.

    Thread contract: prepare() on the preparing thread while no audio runs;
    reset(), setMixImmediately(), pushDry() and mix() on the audio thread,
    without allocation or lock for blocks up to the prepared size and
    channels.
*/
class DryWetMix
{
public:
    /** Prepares the mixer for (rate, block, channels 1..2) at its last
        proportion without a ramp (fully wet the first time), clears it, and
        sets the wet latency (clamped to 0..2048 samples). */
    void prepare(double sampleRate, int maxBlockSize, int numChannels, double wetLatencySamples);

    /** Clears the delayed dry samples; running gain ramps end at their
        targets. */
    void reset() noexcept;

    /** The wet proportion clamp(mix, 0, 1) (non-finite as 1), taken at once
        without a ramp. */
    void setMixImmediately(float mixProportion) noexcept;

    /** W1: the block's dry samples, delayed by the wet latency inside. */
    void pushDry(const float* const* dry, int numChannels, int numSamples) noexcept;

    /** W2: wet proportion clamp(mix, 0, 1) (non-finite as 1), then the block
        is mixed in place with the delayed dry samples. */
    void mix(float* const* wet, int numChannels, int numSamples, float mixProportion) noexcept;

    float wetLatency() const noexcept { return latency; }

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void setProportion(float mixProportion) noexcept;

    /** Channel k's dry samples: pushed, delayed into delayed[k]. */
    void delayChannel(int k, int numSamples) noexcept;

    juce::AudioBuffer<float> scratch, delayed, gains;
    rezazu::dsp::WholeSampleDelay wholeDelay{2048};
    rezazu::dsp::ThiranDelay fractionalDelay{2048};
    bool fractional = false;
    Ramp dryGain, wetGain;
    float proportion = 1.0f;
    int channels = 0;
    int blockSize = 0;
    float latency = 0.0f;
};
} // namespace rezazu::pre
