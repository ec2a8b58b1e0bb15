#pragma once

#include "host/AlignDelay.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace rezazu::dsp
{
/** A fixed fractional delay that gives the same samples as
    juce::dsp::DelayLine<float, Thiran> for the same calls at a fixed delay
    (the same capacity and clamping, the same split of the delay into a whole
    part D and a fraction f moved into 0.618..1.618, the same all-pass
    coefficient (1 - f) / (1 + f) and the same arithmetic), but in a block
    form: a whole-sample delay of D samples, then the first-order all-pass

        y[n] = w[n - 1] + alpha (w[n] - y[n - 1])

    on the delayed samples w (y[n] = w[n] when f is 0), with its two
    memories in locals for the block.

    Thread contract: construction and prepare() on the preparing thread (they
    allocate); setDelay(), reset() and process() on the audio thread,
    noexcept and allocation-free. */
class ThiranDelay
{
public:
    explicit ThiranDelay(int maximumDelayInSamples)
        : maximum(std::max(0, maximumDelayInSamples))
        , whole(maximum)
    {
    }

    /** Sizes the line for the channels and, so that a block is written and
        read in one stretch, with a block's room beyond the longest delay. */
    void prepare(const juce::dsp::ProcessSpec& setup)
    {
        whole.setMaximumDelayInSamples(maximum + (int) setup.maximumBlockSize);
        whole.prepare(setup);
        const auto channels = (size_t) std::max(1, (int) setup.numChannels);
        lastIn.assign(channels, 0.0f);
        lastOut.assign(channels, 0.0f);
        setDelay(delay);
    }

    int getMaximumDelayInSamples() const noexcept { return std::max(3, maximum); }

    void setDelay(float newDelay) noexcept
    {
        delay = juce::jlimit(0.0f, (float) getMaximumDelayInSamples(), newDelay);
        int delayInt = (int) std::floor(delay);
        fraction = delay - (float) delayInt;
        if (fraction < 0.618f && delayInt >= 1)
        {
            fraction++;
            delayInt--;
        }
        alpha = (1 - fraction) / (1 + fraction);
        whole.setDelay((float) delayInt);
    }

    float getDelay() const noexcept { return delay; }

    void reset() noexcept
    {
        whole.reset();
        std::fill(lastIn.begin(), lastIn.end(), 0.0f);
        std::fill(lastOut.begin(), lastOut.end(), 0.0f);
    }

    /** Each of n samples of a prepared channel pushed and replaced by the
        delayed one. */
    void process(int channel, float* data, int n) noexcept
    {
        whole.process(channel, data, n);
        float previousIn = lastIn[(size_t) channel];
        float previousOut = lastOut[(size_t) channel];
        const float a = alpha;
        const bool allPass = fraction != 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float w = data[i];
            const float y = allPass ? previousIn + a * (w - previousOut) : w;
            previousOut = y;
            previousIn = w;
            data[i] = y;
        }
        lastIn[(size_t) channel] = previousIn;
        lastOut[(size_t) channel] = previousOut;
    }

private:
    int maximum = 0;
    WholeSampleDelay whole;
    std::vector<float> lastIn{0.0f}, lastOut{0.0f};
    float delay = 0.0f, fraction = 0.0f, alpha = 1.0f;
};
} // namespace rezazu::dsp
