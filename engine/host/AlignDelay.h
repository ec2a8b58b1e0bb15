#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace rezazu::dsp
{
/** How a delay reads between whole samples: as juce::dsp::DelayLine with
    DelayLineInterpolationTypes::None or ::Linear. */
enum class DelayInterpolation
{
    none,
    linear
};

/** A fixed alignment delay that gives the same samples as
    juce::dsp::DelayLine<float, None or Linear> for the same calls (the same
    ring size, the same capacity and clamping, the same arithmetic
    value1 + frac (value2 - value1)), but inline, without an integer
    division per sample, and with a block form whose inner loops vectorise.

    Pushes and pops keep their own counts per channel as in the framework's
    line: pop number q returns push number q - delay (linearly towards push
    q - delay - 1), 0 before anything was pushed. process() pushes and pops a
    whole block, the same as pushSample() then popSample() per sample; it
    expects as many pops as pushes so far on that channel (true when a
    channel is only ever used through process() or in push-pop pairs). It
    runs in stretches of capacity - delay - 1 samples: a line meant for
    blocks should have a block's room beyond its delay.

    Thread contract: construction, setMaximumDelayInSamples() and prepare()
    on the preparing thread (they allocate); setDelay(), reset(),
    pushSample(), popSample() and process() on the audio thread, noexcept and
    allocation-free. */
template <DelayInterpolation interpolation>
class BasicAlignDelay
{
public:
    explicit BasicAlignDelay(int maximumDelayInSamples = 0) { setMaximumDelayInSamples(maximumDelayInSamples); }

    void setMaximumDelayInSamples(int maximumDelayInSamples)
    {
        totalSize = std::max(4, std::max(0, maximumDelayInSamples) + 1);
        allocate();
    }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }

    void prepare(const juce::dsp::ProcessSpec& setup)
    {
        channels = (int) setup.numChannels;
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
        ring(channel)[w] = sample;
        w = w + 1 == totalSize ? 0 : w + 1;
    }

    inline float popSample(int channel) noexcept
    {
        int& r = readPos[(size_t) channel];
        const int index1 = r >= delayInt ? r - delayInt : r - delayInt + totalSize;
        r = r + 1 == totalSize ? 0 : r + 1;
        const float* samples = ring(channel);
        if constexpr (interpolation == DelayInterpolation::none)
            return samples[index1];
        else
        {
            const float value1 = samples[index1];
            const float value2 = samples[index1 == 0 ? totalSize - 1 : index1 - 1];
            return value1 + delayFrac * (value2 - value1);
        }
    }

    /** Each of n samples pushed and replaced by the one popped. */
    void process(int channel, float* data, int n) noexcept { process(channel, data, data, n); }

    /** Pushes in[0..n) and pops into out[0..n) (out may be in). */
    void process(int channel, const float* in, float* out, int n) noexcept
    {
        // Writing a run before reading it is safe while the run does not
        // overwrite the oldest sample its reads need.
        const int run = totalSize - 1 - delayInt;
        if (run < 1)
        {
            for (int i = 0; i < n; ++i)
            {
                pushSample(channel, in[i]);
                out[i] = popSample(channel);
            }
            return;
        }
        for (int done = 0; done < n;)
        {
            const int m = std::min(run, n - done);
            write(channel, in + done, m);
            read(channel, out + done, m);
            done += m;
        }
    }

private:
    float* ring(int channel) noexcept { return buffer.data() + (size_t) channel * (size_t) totalSize; }

    void write(int channel, const float* in, int m) noexcept
    {
        int& w = writePos[(size_t) channel];
        const int first = std::min(m, totalSize - w);
        std::memmove(ring(channel) + w, in, (size_t) first * sizeof(float));
        std::memmove(ring(channel), in + first, (size_t) (m - first) * sizeof(float));
        w = (w + m) % totalSize;
    }

    void read(int channel, float* out, int m) noexcept
    {
        int& r = readPos[(size_t) channel];
        const float* samples = ring(channel);
        int index1 = r >= delayInt ? r - delayInt : r - delayInt + totalSize;
        r = (r + m) % totalSize;
        for (int done = 0; done < m;)
        {
            // A stretch in which no read position wraps (the older sample of
            // a linear read sits one place before the newer one).
            int length = std::min(m - done, totalSize - index1);
            float* o = out + done;
            const float* a = samples + index1;
            if constexpr (interpolation == DelayInterpolation::none)
                std::memmove(o, a, (size_t) length * sizeof(float));
            else
            {
                if (index1 == 0)
                {
                    length = 1;
                    o[0] = a[0] + delayFrac * (samples[totalSize - 1] - a[0]);
                }
                else
                {
                    const float* b = a - 1;
                    const float frac = delayFrac;
                    for (int i = 0; i < length; ++i)
                        o[i] = a[i] + frac * (b[i] - a[i]);
                }
            }
            done += length;
            index1 = index1 + length == totalSize ? 0 : index1 + length;
        }
    }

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

/** The linearly interpolating delay (juce::dsp::DelayLine<float, Linear>). */
using AlignDelay = BasicAlignDelay<DelayInterpolation::linear>;

/** The whole-sample delay (juce::dsp::DelayLine<float, None>). */
using WholeSampleDelay = BasicAlignDelay<DelayInterpolation::none>;
} // namespace rezazu::dsp
