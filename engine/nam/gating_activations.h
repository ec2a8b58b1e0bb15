#pragma once

#include "activations.h"

#include <Eigen/Dense>

#include <memory>

namespace nam::gating_activations
{
/** Gated nonlinearity: out = act(upper half) * secondary(lower half), frame by
    frame, so a per-channel activation sees one channel per row.

    input has 2 x channels rows, output channels rows (it may be the upper half of
    input). Thread contract: apply never allocates; one object per layer.
*/
class GatingActivation
{
public:
    using Matrix = Eigen::MatrixXf;

    GatingActivation(std::shared_ptr<activations::Activation> activation,
                     std::shared_ptr<activations::Activation> secondary_activation, int channels);

    void apply(const Eigen::Ref<const Matrix>& input, Eigen::Ref<Matrix> output) noexcept;

private:
    std::shared_ptr<activations::Activation> activation;
    std::shared_ptr<activations::Activation> secondary_activation;
    int channels;
    Matrix input_buffer;
    Matrix gate_buffer;
};

/** Blended nonlinearity: out = alpha * act(upper) + (1 - alpha) * upper, with
    alpha = secondary(lower half), frame by frame. Same contract as the gate. */
class BlendingActivation
{
public:
    using Matrix = Eigen::MatrixXf;

    BlendingActivation(std::shared_ptr<activations::Activation> activation,
                       std::shared_ptr<activations::Activation> secondary_activation, int channels);

    void apply(const Eigen::Ref<const Matrix>& input, Eigen::Ref<Matrix> output) noexcept;

private:
    std::shared_ptr<activations::Activation> activation;
    std::shared_ptr<activations::Activation> secondary_activation;
    int channels;
    Matrix raw_buffer;
    Matrix activated_buffer;
    Matrix alpha_buffer;
};
} // namespace nam::gating_activations
