#pragma once

#include "host/AlignDelay.h"
#include "pre/dsp/ConsoleSupply.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace rezazu::pre
{
/** The console supply's step in the PRE's chain: per sample it advances the
    supply, lets the sag raise the level into the colouring stages (the sample
    is divided by the sag gain G, 0.25..1) and keeps the sag depth 1 - G,
    delayed by the PRE's total latency, so that compensate() can give the
    output the same amount back where the processed path comes out. Every
    sample also stores the channel's half-wave draw for the next advance.

    With "alive" off (and the ALIVE follower back at 0) the quiet branch runs:
    no sag, only the draw follows the signal; the sag branch keeps running
    until the last sag in the delay line has come out.

    Thread contract: prepare() on the preparing thread while no audio runs
    (it allocates the sag buffer and delay); everything else on the audio
    thread, without allocation or lock for blocks up to the prepared size.
*/
class SupplySag
{
public:
    /** P16/P17: the supply at the host rate, the sag buffer (two channels x
        maxBlockSize) and the sag delay (capacity 2048) at `latencySamples`
        (the total latency, clamped to the capacity). */
    void prepare(double sampleRate, int maxBlockSize, int numChannels, double latencySamples);

    /** Clears the state as prepare() leaves it, without allocating. */
    void reset() noexcept;

    /** The supply step over n samples of the first `numChannels` (at most 2)
        channels, in place. headroomFactor and inputPush are the block's
        values (the drive D = 1 + 1.5 headroomFactor + inputPush scales the
        draw). Returns whether the sag branch ran, i.e. whether compensate()
        must run for this block. n must not exceed the prepared block size. */
    bool process(float* const* channelData, int numChannels, int numSamples, bool alive, float headroomFactor,
                 float inputPush) noexcept;

    /** Multiplies each channel by 1 - the latency-aligned sag depth of the
        last process() (non-finite results as 0). Only after a block whose
        process() returned true. */
    void compensate(float* const* channelData, int numChannels, int numSamples) const noexcept;

    /** The delay the sag depth goes through, in samples. */
    float sagDelaySamples() const noexcept { return delaySamples; }

    rezazu::dsp::ConsoleSupply consoleSupply;
    juce::AudioBuffer<float> sagBuffer;
    rezazu::dsp::AlignDelay sagDelay{2048};
    int supplySettle = 0;

private:
    /** One block of the supply step: the channels, the sag depths to fill
        (null in the quiet branch), the ALIVE drive and the drive D. */
    struct Step
    {
        float* const* channelData;
        float* const* sagDepth;
        int numSamples;
        double aliveDrive;
        double drive;
    };

    /** The per-sample loop for `processed` channels of a supply with
        `supplyChannels` channels (the others draw nothing). */
    template <int processed, int supplyChannels>
    void run(const Step& step) noexcept;

    int blockSize = 0;
    float delaySamples = 0.0f;
};
} // namespace rezazu::pre
