#pragma once

#include "host/PreampNamModel.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

namespace rezazu::test
{
/** Runs a mono signal through the model in host blocks of `block` frames (the
    last one shorter), the same signal on each of `channels` channels, and
    returns what channel `returned` gives back. Every block must be accepted. */
inline std::vector<float> runInBlocks(PreampNamModel& m, const std::vector<float>& input, int block, int channels,
                                      int returned = 0)
{
    std::vector<float> out(input.size());
    juce::AudioBuffer<float> buffer(channels, block);
    for (std::size_t pos = 0; pos < input.size(); pos += (std::size_t) block)
    {
        const int n = (int) std::min<std::size_t>((std::size_t) block, input.size() - pos);
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), channels, n);
        for (int c = 0; c < channels; ++c)
            view.copyFrom(c, 0, input.data() + pos, n);
        EXPECT_TRUE(m.processInPlace(view, channels));
        std::copy(view.getReadPointer(returned), view.getReadPointer(returned) + n, out.begin() + (long) pos);
    }
    return out;
}
} // namespace rezazu::test
