#include "FuzzTargets.h"

#include "nam/container/container.h"
#include "nam/get_dsp.h"
#include "nam/wavenet/entry.h"

#include <exception>
#include <vector>

namespace rezazu::fuzz
{
int modelFile(const std::uint8_t* data, std::size_t size)
{
    nam::container::rezazu_force_link_registration();
    nam::wavenet::rezazu_force_link_registration();

    std::unique_ptr<nam::DSP> model;
    try
    {
        const auto file = nlohmann::json::parse(data, data + size);
        nam::ScopedPrewarmOnResetDefault noPrewarm(false); // prewarm is a long run of silence, not a load
        model = nam::get_dsp(file);
    }
    catch (const std::exception&)
    {
        return 0; // a refused file is the expected outcome
    }

    // A model that loads must run, on as many channels as it declares: a
    // first short block and then longer ones.
    model->SetPrewarmOnReset(false);
    model->Reset(48000.0, 64);
    const auto ins = (std::size_t) model->NumInputChannels();
    const auto outs = (std::size_t) model->NumOutputChannels();
    std::vector<std::vector<float>> in(ins, std::vector<float>(64)), out(outs, std::vector<float>(64));
    std::vector<float*> inPointers, outPointers;
    for (auto& channel : in)
    {
        for (std::size_t i = 0; i < channel.size(); ++i)
            channel[i] = (float) ((int) (i % 17) - 8) * 0.1f;
        inPointers.push_back(channel.data());
    }
    for (auto& channel : out)
        outPointers.push_back(channel.data());
    for (const int n : {1, 64, 37})
        model->process(inPointers.data(), outPointers.data(), n);
    return 0;
}
} // namespace rezazu::fuzz
