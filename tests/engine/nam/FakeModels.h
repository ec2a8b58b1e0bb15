#pragma once

// Small models with observable behaviour for the interface and container
// tests.

#include <stdexcept>
#include <vector>

#include "nam/dsp.h"

namespace rezazu::test
{
/** Records its process calls and resets; output = input x gain. */
class RecordingModel : public nam::DSP
{
public:
    RecordingModel(int prewarmSamples = 0, double rate = 48000, int in = 1, int out = 1, float gain = 1.0f)
        : nam::DSP(in, out, rate)
        , prewarmLength(prewarmSamples)
        , gain_(gain)
    {
        blockSizes.reserve(256); // recording must not allocate on the audio path
    }

    void process(float** input, float** output, int num_frames) override
    {
        blockSizes.push_back(num_frames);
        for (int i = 0; i < num_frames; ++i)
            output[0][i] = input[0][i] * gain_;
    }

    int GetPrewarmSamples() override { return prewarmLength; }

    void Reset(double sampleRate, int maxBufferSize) override
    {
        if (throwOnReset)
            throw std::runtime_error("reset failed");
        resets.push_back({sampleRate, maxBufferSize});
        nam::DSP::Reset(sampleRate, maxBufferSize);
    }

    struct ResetCall
    {
        double rate;
        int maxBufferSize;
    };

    int prewarmLength;
    float gain_;
    bool throwOnReset = false;
    std::vector<int> blockSizes;
    std::vector<ResetCall> resets;
};
} // namespace rezazu::test
