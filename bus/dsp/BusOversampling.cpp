/*
 * Runs audio at four times its rate through two chained half-band stages, each doubling the rate
 * and later halving it again. The way up leaves its result in the second stage's own buffer, where
 * the caller works on it in place; the way down reads that same buffer, so it has to follow the up
 * call for the same block. Filter histories carry over between blocks, and a short delay at the
 * end rounds the total latency to whole samples. Buffers get their sizes in prepare(), which comes
 * before any processing.
 */
#include "bus/dsp/BusOversampling.h"

#include "bus/dsp/BusKernels.h"

#include <cmath>
#include <cstring>

namespace rezazu::dsp
{
namespace
{
// Taking a write pointer drops the buffer's cleared flag, so a repeated reset with no processing
// between costs only the check.
void clearIfNeeded(juce::AudioBuffer<float>& buffer) noexcept
{
    if (!buffer.hasBeenCleared())
        buffer.clear();
}

// acc[j] = sum over i of taps[i] * (h[j + i] + h[j + centre - i]) for j < m.
void symmetricSums(const float* h, int m, const std::vector<float>& taps, int centre, float* acc) noexcept
{
    busKernels().symmetricSums(h, m, taps.data(), (int) taps.size(), centre, acc);
}

// Moves the last `keep` samples of the first `used + keep` to the front.
void keepHistory(float* h, int used, int keep) noexcept
{
    // memmove, because the ranges overlap whenever a block is shorter than the history (used <
    // keep).
    if (used > 0)
        std::memmove(h, h + used, sizeof(float) * (size_t) keep);
}
} // namespace

//==============================================================================
BusOversampling::Stage::Kernel::Kernel(float transitionWidth, float attenuationDb)
{
    auto prototype =
        juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod(transitionWidth, attenuationDb);
    const int length = (int) prototype->getFilterOrder() + 1;
    const float* h = prototype->getRawCoefficients();

    order = length - 1;
    centre = order / 2;
    centreTap = 0.5f;

    // Only the even-indexed taps of the first half are kept; the rest follow by symmetry. With
    // order 10, centre is 5 and k is 2: h[0], h[2] and h[4] are stored and stand also for h[10],
    // h[8] and h[6].
    const int k = (centre - 1) / 2;
    taps.resize((size_t) (k + 1));
    for (int i = 0; i <= k; ++i)
        taps[(size_t) i] = h[2 * i];
}

//==============================================================================
BusOversampling::Stage::Stage(Kernel upKernel, Kernel downKernel)
    : up(std::move(upKernel))
    , down(std::move(downKernel))
{
}

void BusOversampling::Stage::prepare(int channels, int newBlockSize)
{
    numChannels = juce::jmax(1, channels);
    blockSize = juce::jmax(1, newBlockSize);

    const int kd = down.centre / 2;
    upBuffer.setSize(numChannels, 2 * blockSize, false, false, false);
    upHistory.setSize(numChannels, blockSize + up.centre, false, false, false);
    downEvenHistory.setSize(numChannels, blockSize + down.centre, false, false, false);
    downOddHistory.setSize(numChannels, blockSize + kd + 1, false, false, false);
    // One channel's worth is enough, since each channel uses up its sums before the next
    // overwrites them.
    accumulator.assign((size_t) blockSize, 0.0f);

    upBuffer.clear();
    upHistory.clear();
    downEvenHistory.clear();
    downOddHistory.clear();
}

void BusOversampling::Stage::reset() noexcept
{
    clearIfNeeded(upBuffer);
    clearIfNeeded(upHistory);
    clearIfNeeded(downEvenHistory);
    clearIfNeeded(downOddHistory);
}

// A view of the stage's buffer, not a copy: m samples at the stage's lower rate are 2m here.
juce::dsp::AudioBlock<float> BusOversampling::Stage::upBlock(int m) noexcept
{
    m = juce::jlimit(0, blockSize, m);
    return juce::dsp::AudioBlock<float>(upBuffer).getSubBlock(0, (size_t) (2 * m));
}

juce::dsp::AudioBlock<float> BusOversampling::Stage::processUp(const juce::dsp::AudioBlock<const float>& input) noexcept
{
    jassert((int) input.getNumSamples() <= blockSize);
    // The assertion is gone in release builds, so this clamp is what keeps an oversized block
    // inside the buffers.
    const int m = juce::jlimit(0, blockSize, (int) input.getNumSamples());
    const int channels = juce::jmin(numChannels, (int) input.getNumChannels());
    const int C = up.centre;
    const int half = (C + 1) / 2;
    const float h = up.centreTap;

    for (int ch = 0; ch < channels; ++ch)
    {
        float* u = upHistory.getWritePointer(ch);
        float* y = upBuffer.getWritePointer(ch);
        const float* x = input.getChannelPointer((size_t) ch);

        // Scaled input behind the history; a non-finite sample is stored as 0
        // so it cannot stay in the filter memory.
        for (int j = 0; j < m; ++j)
        {
            // The factor 2 makes up for the gain lost by inserting zeros between samples. Testing
            // the scaled value also catches finite input that overflows when doubled.
            const float v = 2.0f * x[j];
            u[C + j] = std::isfinite(v) ? v : 0.0f;
        }

        symmetricSums(u, m, up.taps, C, accumulator.data());

        for (int j = 0; j < m; ++j)
        {
            y[2 * j] = accumulator[(size_t) j];
            // Odd outputs meet only the centre tap, so they are a scaled, delayed input: with C =
            // 5, half is 3 and u[j + 3] is the input two samples before the newest, u[j + 5].
            y[2 * j + 1] = h * u[j + half];
        }

        keepHistory(u, m, C);
    }

    return upBlock(m);
}

void BusOversampling::Stage::processDown(juce::dsp::AudioBlock<float> output) noexcept
{
    jassert((int) output.getNumSamples() <= blockSize);
    const int m = juce::jlimit(0, blockSize, (int) output.getNumSamples());
    const int channels = juce::jmin(numChannels, (int) output.getNumChannels());
    const int C = down.centre;
    const int k = C / 2;
    const float h = down.centreTap;

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* z = upBuffer.getReadPointer(ch);
        float* E = downEvenHistory.getWritePointer(ch);
        float* O = downOddHistory.getWritePointer(ch);
        float* out = output.getChannelPointer((size_t) ch);

        for (int j = 0; j < m; ++j)
        {
            E[C + j] = z[2 * j];
            O[k + 1 + j] = z[2 * j + 1];
        }

        symmetricSums(E, m, down.taps, C, accumulator.data());

        // O[j] lies k + 1 odd samples behind the one stored for this j. With C = 5 that is z[2j -
        // 5], exactly C samples before z[2j], where the centre tap belongs.
        for (int j = 0; j < m; ++j)
            out[j] = accumulator[(size_t) j] + h * O[j];

        keepHistory(E, m, C);
        keepHistory(O, m, k + 1);
    }
}

//==============================================================================
BusOversampling::BusOversampling()
    : stages{Stage{Stage::Kernel(0.05f, -90.0f), Stage::Kernel(0.06f, -75.0f)},
             Stage{Stage::Kernel(0.10f, -80.0f), Stage::Kernel(0.12f, -65.0f)}}
{
    const auto [whole, top] = latencyFor(stages[0].upKernel().order, stages[0].downKernel().order,
                                         stages[1].upKernel().order, stages[1].downKernel().order);
    // Despite its name, whole may carry a fraction; only the sum with top is an integer.
    fractionalDelay = top;
    latency = whole + top;
}

BusOversampling::BusOversampling(int numChannels, int blockSize)
    : BusOversampling()
{
    prepare(numChannels, blockSize);
}

std::pair<float, float> BusOversampling::latencyFor(int order1Up, int order1Down, int order2Up, int order2Down) noexcept
{
    // A filter delays by half its order at its own rate, which is twice the base rate in the first
    // stage and four times in the second, hence the divisors 4 and 8.
    const float L = (float) (order1Up + order1Down) / 4.0f + (float) (order2Up + order2Down) / 8.0f;
    const float e = std::floor(L) - L + 1.0f;

    float d = 0.0f;
    // L = 10.25 gives e = 0.75, used as it is for a total of 11; L = 10.75 gives e = 0.25, raised
    // to 1.25 for a total of 12. A whole L needs no delay.
    if (!juce::approximatelyEqual(e, 1.0f))
        d = e < 0.618f ? e + 1.0f : e;

    return {L, d};
}

void BusOversampling::prepare(int numChannels, int blockSize)
{
    channels = juce::jmax(1, numChannels);
    maxBlockSize = juce::jmax(1, blockSize);

    compensation.prepare({48000.0, (juce::uint32) maxBlockSize, (juce::uint32) channels});
    compensation.setDelay(fractionalDelay);
    compensation.reset();

    stages[0].prepare(channels, maxBlockSize);
    // The second stage's input is the first one's doubled output, so its blocks are twice as long.
    stages[1].prepare(channels, 2 * maxBlockSize);
}

void BusOversampling::reset() noexcept
{
    stages[0].reset();
    stages[1].reset();
    compensation.reset();
}

juce::dsp::AudioBlock<float> BusOversampling::processSamplesUp(const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const auto twice = stages[0].processUp(input);
    return stages[1].processUp(juce::dsp::AudioBlock<const float>(twice));
}

void BusOversampling::processSamplesDown(juce::dsp::AudioBlock<float> output) noexcept
{
    const int n = juce::jmin((int) output.getNumSamples(), maxBlockSize);
    const int numCh = juce::jmin((int) output.getNumChannels(), channels);
    auto out = output.getSubBlock(0, (size_t) n).getSubsetChannelBlock(0, (size_t) numCh);

    // Overwriting the first stage's buffer is harmless here, as its up filter keeps its past in a
    // separate history.
    stages[1].processDown(stages[0].upBlock(n));
    stages[0].processDown(out);

    if (fractionalDelay > 0.0f)
    {
        for (int ch = 0; ch < numCh; ++ch)
            compensation.process(ch, out.getChannelPointer((size_t) ch), n);
    }
}
} // namespace rezazu::dsp
