#pragma once

#include "host/AlignDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace rezazu
{
/** The latency-aligned dry path of a processor and its 20 ms bypass fade.

    The block entry cuts each host block into chunks of at most blockSize
    samples. For each chunk, cleanChunk() zeroes non-finite input samples in
    the host buffer and fills dry with the input of `latency` samples earlier,
    so that dry lines up with the processed signal. After the chunk was
    processed (or not), applyFade() blends processed and dry with the running
    fade: 1 = processed, 0 = dry.

    Thread contract: prepare() on the thread that prepares the processor
    while no block runs; everything else on the audio thread. Nothing here
    allocates after prepare().
*/
class AlignedBypass
{
public:
    /** Sizes the dry buffer and the delay line and sets the fade. processing
        chooses where the fade starts: true = processed, false = dry. */
    void prepare(double sampleRate, int maximumBlockSize, int numChannels, int latencySamples, bool processing);

    bool isPrepared() const noexcept { return blockSize > 0; }
    int getBlockSize() const noexcept { return blockSize; }

    /** Channels the entry may use for a buffer: min(buffer, dry, 2). */
    int usableChannels(const juce::AudioBuffer<float>& buffer) const noexcept;

    /** Sets the fade target: 1 when processing is wanted, else 0. */
    void setWanted(bool wanted) noexcept;

    /** The fade's value before the next sample. */
    float currentFade() const noexcept { return fade.getCurrentValue(); }

    /** Whether the output is wholly what `wanted` asks for: the fade has no
        steps left and rests at 1 (processed) when wanted, else at 0 (dry).
        Judged against the caller's own wish, not the fade's target, which
        only moves when a block carries samples. */
    bool isSettledAt(bool wanted) const noexcept
    {
        return !fade.isSmoothing() && fade.getCurrentValue() == (wanted ? 1.0f : 0.0f);
    }

    /** Cleans numSamples (<= blockSize) of buffer from start and writes the
        aligned dry copy to dry[0 .. numSamples). */
    void cleanChunk(juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels) noexcept;

    /** Advances the fade sample by sample over the chunk and blends. */
    void applyFade(juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels) noexcept;

    /** The aligned dry samples of the current chunk. */
    const float* getDry(int channel) const noexcept { return dry.getReadPointer(channel); }
    const juce::AudioBuffer<float>& getDryBuffer() const noexcept { return dry; }

    /** Replaces every non-finite sample of a block by 0. */
    static void zeroNonFinite(float* samples, int numSamples) noexcept;

private:
    int blockSize = 0;
    juce::AudioBuffer<float> dry;
    rezazu::dsp::WholeSampleDelay delay{2}; // the samples of JUCE's delay line without interpolation
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> fade{1.0f};
};
} // namespace rezazu
