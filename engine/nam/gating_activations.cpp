/*
 * Combines two activated halves of every input column into one output column, either as a product
 * or as a mix with the unactivated signal. Constructors fix the channel count and size the scratch
 * columns; apply then copies a frame's halves into them, runs the activations in place and writes
 * the result. The scratch is overwritten for each frame, so nothing carries over between frames.
 */
#include "gating_activations.h"

#include <stdexcept>

namespace nam::gating_activations
{
GatingActivation::GatingActivation(std::shared_ptr<activations::Activation> act,
                                   std::shared_ptr<activations::Activation> secondary, int numChannels)
    : activation(std::move(act))
    , secondary_activation(std::move(secondary))
    , channels(numChannels)
{
    if (channels <= 0)
        throw std::invalid_argument("GatingActivation: number of input channels must be positive");
    // Sized once here, so the channels x 1 assignments in apply fit without a reallocation.
    input_buffer.setZero(channels, 1);
    gate_buffer.setZero(channels, 1);
}

void GatingActivation::apply(const Eigen::Ref<const Matrix>& input, Eigen::Ref<Matrix> output) noexcept
{
    const Eigen::Index n = output.cols();
    for (Eigen::Index t = 0; t < n; ++t)
    {
        // Both halves are copied before the output column is written, which is what lets output
        // share memory with the upper half of input.
        input_buffer = input.block(0, t, channels, 1);
        gate_buffer = input.block(channels, t, channels, 1);
        activation->apply(input_buffer);
        secondary_activation->apply(gate_buffer);
        output.col(t) = input_buffer.cwiseProduct(gate_buffer);
    }
}

BlendingActivation::BlendingActivation(std::shared_ptr<activations::Activation> act,
                                       std::shared_ptr<activations::Activation> secondary, int numChannels)
    : activation(std::move(act))
    , secondary_activation(std::move(secondary))
    , channels(numChannels)
{
    if (channels <= 0)
        throw std::invalid_argument("BlendingActivation: number of input channels must be positive");
    raw_buffer.setZero(channels, 1);
    activated_buffer.setZero(channels, 1);
    alpha_buffer.setZero(channels, 1);
}

void BlendingActivation::apply(const Eigen::Ref<const Matrix>& input, Eigen::Ref<Matrix> output) noexcept
{
    const Eigen::Index n = output.cols();
    for (Eigen::Index t = 0; t < n; ++t)
    {
        raw_buffer = input.block(0, t, channels, 1);
        // The activation overwrites its argument, so the raw values stay in a separate buffer for
        // the mix below.
        activated_buffer = raw_buffer;
        alpha_buffer = input.block(channels, t, channels, 1);
        activation->apply(activated_buffer);
        secondary_activation->apply(alpha_buffer);
        // With alpha 0.25, an activated value of 1 and a raw value of 2, the result is 0.25 * 1 +
        // 0.75 * 2 = 1.75.
        output.col(t) = alpha_buffer.cwiseProduct(activated_buffer) +
                        (Matrix::Ones(channels, 1) - alpha_buffer).cwiseProduct(raw_buffer);
    }
}
} // namespace nam::gating_activations
