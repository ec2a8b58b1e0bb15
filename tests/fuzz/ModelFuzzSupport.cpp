/*
 * Feeds a loaded model three blocks of a fixed waveform; the output is never read, so the check is
 * that process returns.
 */
#include "ModelFuzzSupport.h"

#include "nam/container/container.h"
#include "nam/wavenet/entry.h"

#include <vector>

namespace rezazu::fuzz
{
void linkArchitectures()
{
    nam::container::rezazu_force_link_registration();
    nam::wavenet::rezazu_force_link_registration();
}

void runLoadedModel(nam::DSP& model)
{
    model.SetPrewarmOnReset(false);
    model.Reset(48000.0, 64);
    const auto ins = (std::size_t) model.NumInputChannels();
    const auto outs = (std::size_t) model.NumOutputChannels();
    std::vector<std::vector<float>> in(ins, std::vector<float>(64)), out(outs, std::vector<float>(64));
    std::vector<float*> inPointers, outPointers;
    for (auto& channel : in)
    {
        // A ramp repeating every 17 samples: i = 0 gives -0.8, i = 16 gives 0.8.
        for (std::size_t i = 0; i < channel.size(); ++i)
            channel[i] = (float) ((int) (i % 17) - 8) * 0.1f;
        inPointers.push_back(channel.data());
    }
    for (auto& channel : out)
        outPointers.push_back(channel.data());
    // No count may exceed 64, the length of each buffer and the block size given to Reset.
    for (const int n : {1, 64, 37})
        model.process(inPointers.data(), outPointers.data(), n);
}
} // namespace rezazu::fuzz
