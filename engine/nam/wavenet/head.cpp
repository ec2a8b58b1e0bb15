/*
 * Runs a chain of activation and convolution stages that turns the summed layer outputs into the
 * head's output. The constructor fixes the chain, weights and buffer sizes are then handed to each
 * convolution in stage order, and process passes each stage's output buffer to the next.
 */
#include "head.h"

#include <stdexcept>

namespace nam::wavenet::detail
{
Head::Head(const HeadParams& p)
    : in_channels(p.in_channels)
    , out_channels(p.out_channels)
{
    if (p.kernel_sizes.empty())
        throw std::runtime_error("WaveNet Head: kernel_sizes must be non-empty");
    int inputs = p.in_channels;
    for (std::size_t j = 0; j < p.kernel_sizes.size(); ++j)
    {
        const int k = p.kernel_sizes[j];
        if (k < 1)
            throw std::runtime_error("WaveNet Head: kernel_sizes entries must be >= 1");
        auto activation = activations::Activation::get_activation(p.activation_config);
        if (!activation)
            throw std::runtime_error("WaveNet Head: unsupported activation for post-stack head");
        const bool last = j + 1 == p.kernel_sizes.size();
        // Inner stages are p.channels wide and the last gives out_channels; with a single kernel
        // size, the one stage maps in_channels straight to out_channels.
        const int outputs = last ? p.out_channels : p.channels;
        convs.emplace_back(inputs, outputs, k, 1, 1, 1);
        activations.push_back(std::move(activation));
        inputs = outputs;
    }
}

void Head::set_weights_(weights_it& w)
{
    for (auto& conv : convs)
        conv.set_weights_(w);
}

long Head::get_num_weights() const noexcept
{
    long count = 0;
    for (const auto& conv : convs)
        count += conv.get_num_weights();
    return count;
}

void Head::SetMaxBufferSize(int m)
{
    for (auto& conv : convs)
        conv.SetMaxBufferSize(m);
}

const Head::Matrix& Head::process(Matrix& input, int n) noexcept
{
    Matrix* stageInput = &input;
    for (std::size_t j = 0; j < convs.size(); ++j)
    {
        // The activation works in place, first on the caller's matrix and then on the previous
        // convolution's output buffer.
        activations[j]->apply(stageInput->leftCols(n));
        convs[j].Process(*stageInput, n);
        stageInput = &convs[j].GetOutput();
    }
    return *stageInput;
}

void Head::CapturePrewarmedState() noexcept
{
    for (auto& conv : convs)
        conv.CapturePrewarmedState();
}

void Head::RestorePrewarmedState() noexcept
{
    for (auto& conv : convs)
        conv.RestorePrewarmedState();
}

long Head::receptive_field() const noexcept
{
    // Each kernel of size k reaches k - 1 frames further back, as dilation is 1: sizes 3 and 5
    // give 1 + 2 + 4 = 7.
    long rf = 1;
    for (const auto& conv : convs)
        rf += conv.get_kernel_size() - 1;
    return rf;
}
} // namespace nam::wavenet::detail
