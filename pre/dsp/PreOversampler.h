#pragma once

#include "pre/dsp/HalfBandTypes.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace rezazu::pre
{
/** The oversampler of the PRE's analogue stage and of its side value.

    It takes the role of the framework's juce::dsp::Oversampling<float> with
    half-band polyphase IIR filters at maximum quality and integer latency, as
    makePreOversampler builds it, with the same interface (initProcessing,
    reset, processSamplesUp, processSamplesDown, getLatencyInSamples,
    getOversamplingFactor), the same filters and the same result: every
    stage's all-pass coefficients come from the framework's own design routine
    for that mode, the stage latencies and the integer-latency all-pass from
    the framework's description of the same stages, and every sample goes
    through the same arithmetic in the same order (the portable build matches
    the framework's oversampler bit for bit; the AVX2 build, whose multiply-adds
    are fused, within float rounding). What differs is the speed: the paths and
    channels run side by side in vector lanes and all stages in one pass
    (HalfBandKernel.h), and processSamplesDownWith() down-samples the analogue
    block and the side block together for the cost of one.

    Differences from the framework's oversampler, none of which the PRE's use
    reaches: no intermediate-rate buffers are kept (the down-sampling works
    from the top-rate block alone); a block longer than the prepared size is
    cut to it instead of overrunning; only the channels of the given block are
    processed at every stage.

    Thread contract: construction and initProcessing() allocate (preparing
    thread); reset(), the process calls and the getters are audio-thread safe:
    noexcept, no allocation, no lock. */
class PreOversampler
{
public:
    /** `numChannels` channels (at least 1), the factor of the sample rate
        (oversamplingFactorFor), initProcessing(maxBlockSize) done. */
    PreOversampler(int numChannels, double sampleRate, int maxBlockSize);

    /** Sizes the top-rate block for host blocks of up to maxSamples (at least
        1) and resets. Allocates. */
    void initProcessing(size_t maxSamples);

    /** Clears every filter memory and the top-rate block. */
    void reset() noexcept;

    /** Up-samples the block's channels (at most the prepared ones, at most the
        prepared length) into the top-rate block and returns it: every prepared
        channel, numSamples x factor long. */
    juce::dsp::AudioBlock<float> processSamplesUp(const juce::dsp::AudioBlock<const float>& input) noexcept;

    /** Down-samples the top-rate block into the output block's channels (its
        length x factor samples of the top-rate block are read). */
    void processSamplesDown(const juce::dsp::AudioBlock<float>& output) noexcept;

    /** processSamplesDown(output) and other.processSamplesDown(otherOutput)
        with the same results, in one pass when both have the same factor, at
        most two channels each and blocks of the same length (the PRE's
        analogue and side oversamplers always do). */
    void processSamplesDownWith(PreOversampler& other, const juce::dsp::AudioBlock<float>& output,
                                const juce::dsp::AudioBlock<float>& otherOutput) noexcept;

    /** The round trip's latency in host samples: a whole number. */
    float getLatencyInSamples() const noexcept { return latency; }

    size_t getOversamplingFactor() const noexcept { return (size_t) factor; }
    int getNumChannels() const noexcept { return (int) states.size(); }

    /** The kernels of the CPU's best build: AVX2+FMA where the CPU runs it,
        the portable build elsewhere. Every oversampler starts with them. */
    static const HalfBandKernels& chosenKernels() noexcept;

    /** Runs the kernels of one build from now on (tests compare the builds). */
    void useKernels(const HalfBandKernels& build) noexcept { kernels = &build; }

private:
    const HalfBandKernels* kernels;
    HalfBandDesign design;
    int factor = 2;
    float latency = 0.0f;
    std::vector<HalfBandChannelState> states;
    juce::AudioBuffer<float> top;
    int capacity = 0; ///< host samples the top-rate block holds
};
} // namespace rezazu::pre
