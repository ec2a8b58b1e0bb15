#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace rezazu::pre
{
/** The PRE's dry/wet mix: the framework's mixer with the linear rule (dry
    gain 1 - p, wet gain p, both ramping over 50 ms) and a wet latency equal to
    the PRE's total latency, so the dry input it mixes in lines up with the
    processed path.

    Per block, pushDry() first (the dry copy of the block's input, before any
    gain), mix() later on the processed block. Non-finite dry samples are
    stored as 0, the others limited to +-10^4 (the framework's delay would
    otherwise keep an overflow in its allpass memory for good), and a
    non-finite mixed sample is written as 0.

    Thread contract: prepare() on the preparing thread while no audio runs;
    reset(), pushDry() and mix() on the audio thread, without allocation or
    lock for blocks up to the prepared size and channels.
*/
class DryWetMix
{
public:
    /** Prepares the mixer for (rate, block, channels 1..2), resets it, sets
        the linear rule and the wet latency (clamped to 0..2048 samples). */
    void prepare(double sampleRate, int maxBlockSize, int numChannels, double wetLatencySamples);

    void reset() noexcept;

    /** W1: the block's dry samples, delayed by the wet latency inside. */
    void pushDry(const float* const* dry, int numChannels, int numSamples) noexcept;

    /** W2: wet proportion clamp(mix, 0, 1) (non-finite as 1), then the block
        is mixed in place with the delayed dry samples. */
    void mix(float* const* wet, int numChannels, int numSamples, float mixProportion) noexcept;

    float wetLatency() const noexcept { return latency; }

    juce::dsp::DryWetMixer<float> dryWetMixer{2048};

private:
    juce::AudioBuffer<float> scratch;
    int channels = 0;
    int blockSize = 0;
    float latency = 0.0f;
};
} // namespace rezazu::pre
