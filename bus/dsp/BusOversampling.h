#pragma once

#include "host/ThiranDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace rezazu::dsp
{
/** The BUS's 4x oversampler: two cascaded half-band stages (host rate <-> 2x,
    2x <-> 4x), each with its own equiripple interpolation and decimation
    kernel, run polyphase so the zero samples of the half-band filters are
    never multiplied. A Thiran fractional delay after the way down makes the
    round-trip latency a whole number of host samples (61 with the shipped
    kernels, at every sample rate), so the dry path can be aligned with a plain
    integer delay.

    Round trip for n host samples (n at most the prepared block size):
        auto high = os.processSamplesUp (input);   // 4n samples, shape in place
        os.processSamplesDown (output);            // n samples, compensated

    Thread contract: construct and prepare on the thread that prepares the
    processor while no audio runs; afterwards only the audio thread calls
    reset() and the process functions, which are noexcept and never allocate.
*/
class BusOversampling
{
public:
    /** One 2x stage. The up buffer holds the stage's high-rate signal: the
        output of processUp and the input of processDown. */
    class Stage
    {
    public:
        /** A half-band lowpass kept in its polyphase form: only the non-zero
            taps of the first half and the centre tap. */
        class Kernel
        {
        public:
            /** Designs the prototype with the framework's equiripple
                half-band method: transition width normalised to the high
                rate, stop-band attenuation in dB (negative). */
            Kernel(float transitionWidth, float attenuationDb);

            int order = 0;           // N = FIR length - 1 = 4k + 2
            int centre = 0;          // C = N / 2 = 2k + 1
            float centreTap = 0.5f;  // coefficient at the centre
            std::vector<float> taps; // coefficients at 0, 2, ..., 2k (k + 1 values)
        };

        Stage(Kernel up, Kernel down);

        /** Sizes the buffers for `channels` and a block of `blockSize` samples
            at the stage's input rate, then resets. Allocates. */
        void prepare(int channels, int blockSize);

        /** Clears every history and the up buffer. */
        void reset() noexcept;

        /** Interpolates the m input samples into 2m samples of the up buffer
            and returns a block over them. m must be at most the prepared block
            size; m = 0 leaves the history unchanged. */
        juce::dsp::AudioBlock<float> processUp(const juce::dsp::AudioBlock<const float>& input) noexcept;

        /** Decimates the first 2m samples of the up buffer into the m samples
            of `output`. */
        void processDown(juce::dsp::AudioBlock<float> output) noexcept;

        /** The up buffer as a block of 2m samples, for a caller that fills it
            directly before processDown. */
        juce::dsp::AudioBlock<float> upBlock(int m) noexcept;

        const Kernel& upKernel() const noexcept { return up; }
        const Kernel& downKernel() const noexcept { return down; }
        int preparedBlockSize() const noexcept { return blockSize; }

    private:
        Kernel up, down;
        int numChannels = 0;
        int blockSize = 0;
        juce::AudioBuffer<float> upBuffer, upHistory, downEvenHistory, downOddHistory;
        std::vector<float> accumulator; // even-phase sums of one call, m values
    };

    /** Builds the kernels. Call prepare() before processing. */
    BusOversampling();

    /** Builds the kernels and prepares for `channels` (at least 1) and host
        blocks of up to `blockSize` samples. The latency does not depend on the
        sample rate. */
    BusOversampling(int channels, int blockSize);

    /** Sizes every buffer and resets. Allocates. */
    void prepare(int channels, int blockSize);

    /** Clears the stage histories and the compensation delay. */
    void reset() noexcept;

    /** Upsamples up to blockSize host samples to 4x. The returned block lives
        in stage 2's up buffer and may be processed in place. */
    juce::dsp::AudioBlock<float> processSamplesUp(const juce::dsp::AudioBlock<const float>& input) noexcept;

    /** Downsamples the 4x block of the last processSamplesUp into `output`
        (n host samples, as many channels as prepared at most) and applies the
        fractional compensation. */
    void processSamplesDown(juce::dsp::AudioBlock<float> output) noexcept;

    /** Round-trip latency in host samples, fractional top-up included. */
    float getLatencyInSamples() const noexcept { return latency; }
    /** The fractional top-up delay d in host samples (0 when not needed). */
    float getFractionalDelay() const noexcept { return fractionalDelay; }
    int getNumChannels() const noexcept { return channels; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    Stage& stage(int index) noexcept { return stages[(size_t) index]; }
    const Stage& stage(int index) const noexcept { return stages[(size_t) index]; }

    /** Latency arithmetic of the kernel orders: returns {L, d}. */
    static std::pair<float, float> latencyFor(int order1Up, int order1Down, int order2Up, int order2Down) noexcept;

private:
    int channels = 1;
    int maxBlockSize = 0;
    std::array<Stage, 2> stages;
    ThiranDelay compensation{8};
    float latency = 0.0f;
    float fractionalDelay = 0.0f;
};
} // namespace rezazu::dsp
