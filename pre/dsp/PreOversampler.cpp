#include "pre/dsp/PreOversampler.h"

#include "pre/dsp/CpuFeatures.h"
#include "pre/dsp/PreOversampling.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace rezazu::pre
{
namespace
{
using Structure = juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure;

/** A stage's two paths into the padded coefficient table. The delayed path's
    first element is its pure one-sample delay, which the polyphase form
    makes by taking the odd samples; it has no coefficient. */
void takePaths(const Structure& structure, int sections, float (&into)[halfBandMaxSections][halfBandPaths])
{
    const int direct = structure.directPath.size();
    const int delayed = structure.delayedPath.size() - 1;
    if (direct > sections || delayed > sections || delayed < 0)
        throw std::runtime_error("half-band design does not fit the oversampler's kernels");
    for (int k = 0; k < halfBandMaxSections; ++k)
    {
        into[k][0] = k < direct ? structure.directPath[k]->coefficients[0] : 1.0f;
        into[k][1] = k < delayed ? structure.delayedPath[k + 1]->coefficients[0] : 1.0f;
    }
}

/** The framework's maximum-quality half-band IIR stages for `stages` 2x
    stages, their round trip's latency with the integer-latency all-pass that
    rounds it up to whole host samples. */
HalfBandDesign designFor(int stages, float& latency)
{
    HalfBandDesign design;
    design.stages = stages;
    for (int n = 0; n < stages; ++n)
    {
        // The transition widths and stopband levels of the framework's
        // maximum quality, tighter at the first stage.
        const float widthUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const float widthDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        const float stopUp = -90.0f + 10.0f * (float) n;
        const float stopDown = -75.0f + 10.0f * (float) n;
        using Design = juce::dsp::FilterDesign<float>;
        takePaths(Design::designIIRLowpassHalfBandPolyphaseAllpassMethod(widthUp, stopUp),
                  halfBandUpSections[(std::size_t) n], design.up[n]);
        takePaths(Design::designIIRLowpassHalfBandPolyphaseAllpassMethod(widthDown, stopDown),
                  halfBandDownSections[(std::size_t) n], design.down[n]);
    }

    // The stages' own latency as the framework states it for the same stages
    // (without integer latency it reports exactly that sum), then the
    // fractional delay that makes it whole, as a Thiran all-pass.
    const juce::dsp::Oversampling<float> described(
        1, (size_t) stages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    const float uncompensated = described.getLatencyInSamples();
    float fractional = 1.0f - (uncompensated - std::floor(uncompensated));
    if (fractional == 1.0f)
        fractional = 0.0f;
    else if (fractional < 0.618f)
        fractional += 1.0f;
    latency = uncompensated + fractional;

    if (fractional > 0.0f)
    {
        // Split as a delay line of at most 8 samples splits it: a whole part
        // and a fraction, the fraction kept at 0.618 or above.
        const float delay = std::clamp(fractional, 0.0f, 8.0f);
        int whole = (int) std::floor(delay);
        float fraction = delay - (float) whole;
        if (fraction < 0.618f && whole >= 1)
        {
            fraction += 1.0f;
            --whole;
        }
        if (whole != 0)
            throw std::runtime_error("integer-latency delay outside the oversampler's all-pass");
        design.latencyAllPass = fraction != 0.0f;
        design.latencyAllPassCoefficient = (1.0f - fraction) / (1.0f + fraction);
    }
    return design;
}
} // namespace

const HalfBandKernels& PreOversampler::chosenKernels() noexcept
{
    // Chosen during static initialisation, before any audio thread exists.
    static const HalfBandKernels& chosen = cpuRunsAvx2Fma() ? avx2HalfBandKernels() : portableHalfBandKernels();
    return chosen;
}

PreOversampler::PreOversampler(int numChannels, double sampleRate, int maxBlockSize)
    : kernels(&chosenKernels())
    , factor(oversamplingFactorFor(sampleRate))
    , states((std::size_t) std::max(1, numChannels))
{
    design = designFor(oversamplingStagesFor(factor), latency);
    initProcessing((size_t) std::max(1, maxBlockSize));
}

void PreOversampler::initProcessing(size_t maxSamples)
{
    capacity = (int) std::max<size_t>(1, maxSamples);
    top.setSize(getNumChannels(), capacity * factor, false, false, true);
    reset();
}

void PreOversampler::reset() noexcept
{
    std::fill(states.begin(), states.end(), HalfBandChannelState{});
    top.clear();
}

namespace
{
/** Runs a kernel over the channels in groups of at most four; inputOf(c) and
    outputOf(c) give channel c's pointers. */
template <typename Input, typename Output>
void runGroups(HalfBandKernel kernel, const HalfBandDesign& design, std::vector<HalfBandChannelState>& states,
               int numChannels, int numSamples, Input inputOf, Output outputOf) noexcept
{
    for (int first = 0; first < numChannels; first += halfBandMaxChannels)
    {
        const int count = std::min(halfBandMaxChannels, numChannels - first);
        const float* in[halfBandMaxChannels];
        float* out[halfBandMaxChannels];
        HalfBandChannelState* group[halfBandMaxChannels];
        for (int c = 0; c < count; ++c)
        {
            in[c] = inputOf(first + c);
            out[c] = outputOf(first + c);
            group[c] = &states[(std::size_t)(first + c)];
        }
        kernel(design, group, in, out, count, numSamples);
    }
}
} // namespace

juce::dsp::AudioBlock<float> PreOversampler::processSamplesUp(const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const int numChannels = std::min((int) input.getNumChannels(), getNumChannels());
    const int numSamples = std::min((int) input.getNumSamples(), capacity);
    if (numSamples > 0)
        runGroups(
            kernels->up, design, states, numChannels, numSamples,
            [&](int c) { return input.getChannelPointer((size_t) c); }, [&](int c) { return top.getWritePointer(c); });
    return juce::dsp::AudioBlock<float>(top).getSubBlock(0, (size_t) std::max(0, numSamples) * (size_t) factor);
}

void PreOversampler::processSamplesDown(const juce::dsp::AudioBlock<float>& output) noexcept
{
    const int numChannels = std::min((int) output.getNumChannels(), getNumChannels());
    const int numSamples = std::min((int) output.getNumSamples(), capacity);
    if (numSamples > 0)
        runGroups(
            kernels->down, design, states, numChannels, numSamples, [&](int c) { return top.getReadPointer(c); },
            [&](int c) { return output.getChannelPointer((size_t) c); });
}

void PreOversampler::processSamplesDownWith(PreOversampler& other, const juce::dsp::AudioBlock<float>& output,
                                            const juce::dsp::AudioBlock<float>& otherOutput) noexcept
{
    const int mine = std::min((int) output.getNumChannels(), getNumChannels());
    const int theirs = std::min((int) otherOutput.getNumChannels(), other.getNumChannels());
    const int numSamples = std::min((int) output.getNumSamples(), capacity);
    const bool together = other.factor == factor && other.kernels == kernels && mine <= 2 && theirs <= 2 && mine > 0 &&
                          theirs > 0 && numSamples > 0 &&
                          std::min((int) otherOutput.getNumSamples(), other.capacity) == numSamples;
    if (!together)
    {
        processSamplesDown(output);
        other.processSamplesDown(otherOutput);
        return;
    }
    const float* in[halfBandMaxChannels];
    float* out[halfBandMaxChannels];
    HalfBandChannelState* group[halfBandMaxChannels];
    for (int c = 0; c < mine; ++c)
    {
        in[c] = top.getReadPointer(c);
        out[c] = output.getChannelPointer((size_t) c);
        group[c] = &states[(std::size_t) c];
    }
    for (int c = 0; c < theirs; ++c)
    {
        in[mine + c] = other.top.getReadPointer(c);
        out[mine + c] = otherOutput.getChannelPointer((size_t) c);
        group[mine + c] = &other.states[(std::size_t) c];
    }
    kernels->down(design, group, in, out, mine + theirs, numSamples);
}
} // namespace rezazu::pre
