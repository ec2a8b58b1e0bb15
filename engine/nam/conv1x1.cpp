/*
 * Multiplies each frame by one weight matrix, or by one vector when inputs, outputs and groups are
 * equal, then adds an optional bias. The constructor fixes the shape with zero weights,
 * set_weights_ fills them, and SetMaxBufferSize must run before process_, which writes into the
 * stored output. No history is kept, so blocks are independent of each other.
 */
#include "conv1x1.h"

#include "conv1d.h"

namespace nam
{
Conv1x1::Conv1x1(int in_channels, int out_channels, bool bias_, int grp)
{
    check_conv_groups(in_channels, out_channels, grp);
    groups = grp;
    in_count = in_channels;
    out_count = out_channels;
    is_depthwise = in_channels == out_channels && in_channels == grp;
    if (is_depthwise)
    {
        channels = in_channels;
        depthwise_weight = Eigen::VectorXf::Zero(channels);
    }
    else
    {
        // The zeros matter with several groups: set_weights_ fills only the diagonal blocks, and
        // the full product relies on the rest staying zero.
        weight = Matrix::Zero(out_channels, in_channels);
    }
    do_bias = bias_;
    if (do_bias)
        bias = Eigen::VectorXf::Zero(out_channels);
}

void Conv1x1::SetMaxBufferSize(int maxBufferSize)
{
    output.setZero(out_count, maxBufferSize);
}

void Conv1x1::set_weights_(weights_it& w)
{
    if (is_depthwise)
    {
        for (int c = 0; c < channels; ++c)
            depthwise_weight(c) = *(w++);
    }
    else
    {
        const int outPerGroup = out_count / groups;
        const int inPerGroup = in_count / groups;
        for (int g = 0; g < groups; ++g)
            for (int j = 0; j < outPerGroup; ++j)
                for (int m = 0; m < inPerGroup; ++m)
                    weight(g * outPerGroup + j, g * inPerGroup + m) = *(w++);
    }
    // The bias follows all weights in the stream, and the iterator ends just past it.
    if (do_bias)
        for (int j = 0; j < out_count; ++j)
            bias(j) = *(w++);
}

void Conv1x1::process_(const Eigen::Ref<const Matrix>& input, int n) noexcept
{
    // n may not exceed the size given to SetMaxBufferSize; columns from n on keep older values.
    auto out = output.leftCols(n);
    if (is_depthwise)
        out.noalias() = depthwise_weight.asDiagonal() * input.leftCols(n);
    else
        detail::product(out, weight, input.leftCols(n), false);
    if (do_bias)
        out.colwise() += bias;
}

// Allocates its result and leaves the stored output alone, so it also works before
// SetMaxBufferSize.
Conv1x1::Matrix Conv1x1::process(const Matrix& input, int n) const
{
    Matrix result(out_count, n);
    if (is_depthwise)
        result.noalias() = depthwise_weight.asDiagonal() * input.leftCols(n);
    else
        result.noalias() = weight * input.leftCols(n);
    if (do_bias)
        result.colwise() += bias;
    return result;
}

long Conv1x1::get_num_weights() const noexcept
{
    const long b = do_bias ? out_count : 0;
    if (is_depthwise)
        return channels + b;
    return (long) out_count * in_count / groups + b;
}
} // namespace nam
