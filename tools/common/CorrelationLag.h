#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace rezazu::tools
{
/** The lag in 0..maxLag at which out best matches in: the largest
    cross-correlation sum over the channels both have of in[start + i] and
    out[start + i + lag] for i in [0, length) (the first lag on a tie); -1
    when there is nothing to compare. The caller keeps start + length +
    maxLag within out. For tests and the render host's latency check;
    header-only, so that programs with their own JUCE build can use it. */
inline int correlationLag(const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int start,
                          int length, int maxLag)
{
    const int channels = std::min(in.getNumChannels(), out.getNumChannels());
    if (length <= 0 || channels <= 0)
        return -1;
    int best = -1;
    double bestValue = -1.0e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* x = in.getReadPointer(ch, start);
            const float* y = out.getReadPointer(ch, start + lag);
            for (int i = 0; i < length; ++i)
                sum += (double) x[i] * y[i];
        }
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}
} // namespace rezazu::tools
