#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace rezazu::dsp
{
/** A fixed alignment delay with linear interpolation: the same samples as
    juce::dsp::DelayLine<float, Linear> with the same calls (the same ring,
    positions and arithmetic), but inline and without an integer division
    per sample, for delays pushed and popped once per sample on the audio
    path.

    Thread contract: construction, setMaximumDelayInSamples() and prepare()
    on the preparing thread (they allocate); setDelay(), reset(),
    pushSample(), popSample() and process() on the audio thread, noexcept and
    allocation-free. */
class AlignDelay
{
public:
    explicit AlignDelay(int maximumDelayInSamples = 0) { setMaximumDelayInSamples(maximumDelayInSamples); }

    void setMaximumDelayInSamples(int maximumDelayInSamples)
    {
        totalSize = std::max(4, std::max(0, maximumDelayInSamples) + 1);
        allocate();
    }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }

    void prepare(const juce::dsp::ProcessSpec& spec)
    {
        channels = (int) spec.numChannels;
        allocate();
    }

    void setDelay(float newDelay) noexcept
    {
        delay = juce::jlimit(0.0f, (float) getMaximumDelayInSamples(), newDelay);
        delayInt = (int) std::floor(delay);
        delayFrac = delay - (float) delayInt;
    }

    float getDelay() const noexcept { return delay; }

    void reset() noexcept
    {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        std::fill(writePos.begin(), writePos.end(), 0);
        std::fill(readPos.begin(), readPos.end(), 0);
    }

    inline void pushSample(int channel, float sample) noexcept
    {
        int& w = writePos[(size_t) channel];
        buffer[(size_t) (channel * totalSize + w)] = sample;
        w = w == 0 ? totalSize - 1 : w - 1;
    }

    inline float popSample(int channel) noexcept
    {
        int& r = readPos[(size_t) channel];
        int index1 = r + delayInt; // below 2 x totalSize
        int index2 = index1 + 1;
        if (index2 >= totalSize)
        {
            index1 -= index1 >= totalSize ? totalSize : 0;
            index2 -= totalSize;
        }
        const float* ring = buffer.data() + (size_t) channel * (size_t) totalSize;
        const float value1 = ring[index1];
        const float value2 = ring[index2];
        r = r == 0 ? totalSize - 1 : r - 1;
        return value1 + delayFrac * (value2 - value1);
    }

    /** Each of n samples pushed and replaced by the one popped. */
    void process(int channel, float* data, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            pushSample(channel, data[i]);
            data[i] = popSample(channel);
        }
    }

private:
    void allocate()
    {
        buffer.assign((size_t) std::max(channels, 1) * (size_t) totalSize, 0.0f);
        writePos.assign((size_t) std::max(channels, 1), 0);
        readPos.assign((size_t) std::max(channels, 1), 0);
    }

    std::vector<float> buffer; // channel by channel, totalSize samples each
    std::vector<int> writePos, readPos;
    int totalSize = 4;
    int channels = 1;
    float delay = 0.0f, delayFrac = 0.0f;
    int delayInt = 0;
};
} // namespace rezazu::dsp
