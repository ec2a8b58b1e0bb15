/*
 * Applies a dilated causal convolution whose weights sit either in one matrix per tap or, when
 * inputs, outputs and groups are equal, in one vector per tap. Sizing chooses the storage and
 * zeroes it, loading fills it from a stream of floats, and both convolution routines read it.
 * SetMaxBufferSize has to come after sizing and before Process, because it shapes the history and
 * the output from the current channels, taps and dilation. Process keeps its own history, while
 * process_ finds the past in the caller's matrix.
 */
#include "conv1d.h"

#include <stdexcept>
#include <string>

namespace nam
{
void check_conv_groups(int in_channels, int out_channels, int groups)
{
    if (in_channels < 1 || out_channels < 1)
        throw std::invalid_argument("Convolution channel counts must be positive (in " + std::to_string(in_channels) +
                                    ", out " + std::to_string(out_channels) + ")");
    // Tested before the remainders below, which would divide by zero for 0 groups.
    if (groups < 1)
        throw std::invalid_argument("Convolution numGroups must be positive (got " + std::to_string(groups) + ")");
    // Both sides must split evenly because set_weights_ uses the whole quotients as block sizes: 4
    // inputs and 6 outputs in 2 groups give blocks of 3 rows by 2 columns, while 3 groups fail
    // here (4 % 3 = 1).
    if (in_channels % groups != 0)
        throw std::runtime_error("in_channels (" + std::to_string(in_channels) + ") must be divisible by numGroups (" +
                                 std::to_string(groups) + ")");
    if (out_channels % groups != 0)
        throw std::runtime_error("out_channels (" + std::to_string(out_channels) +
                                 ") must be divisible by numGroups (" + std::to_string(groups) + ")");
}

Conv1D::Conv1D(int in_channels, int out_channels, int kernel_size, int do_bias, int dil, int grp)
{
    set_size_(in_channels, out_channels, kernel_size, do_bias != 0, dil, grp);
}

void Conv1D::set_size_(int in_channels, int out_channels, int kernel_size, bool do_bias, int dil, int grp)
{
    // The argument checks come before any member is written, so a rejected shape leaves the
    // previous one intact.
    check_conv_groups(in_channels, out_channels, grp);
    if (kernel_size < 1)
        throw std::invalid_argument("Conv1D kernel size must be positive (got " + std::to_string(kernel_size) + ")");
    if (dil < 1)
        throw std::invalid_argument("Conv1D dilation must be positive (got " + std::to_string(dil) + ")");

    dilation = dil;
    groups = grp;
    in_count = in_channels;
    out_count = out_channels;
    taps = kernel_size;
    // A 1-in, 1-out, 1-group layer also qualifies and takes the vector path.
    is_depthwise = in_channels == out_channels && in_channels == grp;
    weight.clear();
    depthwise_weight.clear();
    if (is_depthwise)
    {
        channels = in_channels;
        depthwise_weight.assign((std::size_t) kernel_size, Eigen::VectorXf::Zero(channels));
    }
    else
    {
        channels = 0;
        weight.assign((std::size_t) kernel_size, Matrix::Zero(out_channels, in_channels));
    }
    // An empty bias vector is the only mark of "no bias"; loading, both convolutions and the
    // weight count test its size.
    if (do_bias)
        bias = Eigen::VectorXf::Zero(out_channels);
    else
        bias.resize(0);
}

// Advances the caller's iterator past what it reads, taps first and bias last, so the next layer
// can continue from there. The stream must still hold get_num_weights() values.
void Conv1D::set_weights_(weights_it& w)
{
    if (is_depthwise)
    {
        // The tap runs fastest in the stream although storage is split by tap: with 2 channels and
        // 3 taps, values 0 to 2 are channel 0 and values 3 to 5 are channel 1.
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < taps; ++k)
                depthwise_weight[(std::size_t) k](c) = *(w++);
    }
    else
    {
        const int outPerGroup = out_count / groups;
        const int inPerGroup = in_count / groups;
        // Only the diagonal blocks are written; the rest keeps the zeros from set_size_. With 4
        // inputs, 6 outputs and 2 groups, g=1, j=0, m=1 lands in row 3, column 3.
        for (int g = 0; g < groups; ++g)
            for (int j = 0; j < outPerGroup; ++j)
                for (int m = 0; m < inPerGroup; ++m)
                    for (int k = 0; k < taps; ++k)
                        weight[(std::size_t) k](g * outPerGroup + j, g * inPerGroup + m) = *(w++);
    }
    for (Eigen::Index j = 0; j < bias.size(); ++j)
        bias(j) = *(w++);
}

void Conv1D::set_size_and_weights_(int in_channels, int out_channels, int kernel_size, int dil, bool do_bias, int grp,
                                   weights_it& w)
{
    set_size_(in_channels, out_channels, kernel_size, do_bias, dil, grp);
    set_weights_(w);
}

void Conv1D::SetMaxBufferSize(int maxBufferSize)
{
    max_buffer_size = maxBufferSize;
    // The oldest tap reaches this far back: 3 taps at dilation 4 need 8 earlier frames.
    input_buffer.SetMaxLookback((long) dilation * (taps - 1));
    input_buffer.Reset(in_count, maxBufferSize);
    output.setZero(out_count, maxBufferSize);
}

void Conv1D::Process(const Eigen::Ref<const Matrix>& input, int n) noexcept
{
    // Written before the taps read, since the last tap has lookback 0 and needs this very block.
    input_buffer.Write(input, n);
    auto out = output.leftCols(n);
    for (int k = 0; k < taps; ++k)
    {
        // For 3 taps at dilation 4 the lookbacks are 8, 4 and 0, so tap 0 is the oldest.
        const long lookback = (long) (taps - 1 - k) * dilation;
        const auto block = input_buffer.Read(n, lookback);
        if (is_depthwise)
        {
            const auto& dw = depthwise_weight[(std::size_t) k];
            // The first tap assigns and later ones add, which overwrites the previous block's
            // result without a separate clear.
            if (k == 0)
                out.noalias() = dw.asDiagonal() * block;
            else
                out.noalias() += dw.asDiagonal() * block;
        }
        else
        {
            detail::product(out, weight[(std::size_t) k], block, k != 0);
        }
    }
    if (bias.size() > 0)
        out.colwise() += bias;
    input_buffer.Advance(n);
}

// Leaves the ring buffer and the stored output untouched. The caller must keep i_start at or above
// (taps - 1) * dilation, 8 for 3 taps at dilation 4, and pass distinct matrices, because the
// noalias writes happen while input is still being read.
void Conv1D::process_(const Matrix& input, Matrix& out, long i_start, long ncols, long j_start) const noexcept
{
    auto dst = out.middleCols(j_start, ncols);
    for (int k = 0; k < taps; ++k)
    {
        const long offset = (long) (taps - 1 - k) * dilation;
        const auto src = input.middleCols(i_start - offset, ncols);
        if (is_depthwise)
        {
            const auto& dw = depthwise_weight[(std::size_t) k];
            if (k == 0)
                dst.noalias() = dw.asDiagonal() * src;
            else
                dst.noalias() += dw.asDiagonal() * src;
        }
        else
        {
            detail::product(dst, weight[(std::size_t) k], src, k != 0);
        }
    }
    if (bias.size() > 0)
        dst.colwise() += bias;
}

long Conv1D::get_kernel_size() const noexcept
{
    return taps;
}
long Conv1D::get_in_channels() const noexcept
{
    return in_count;
}
long Conv1D::get_out_channels() const noexcept
{
    return out_count;
}

long Conv1D::get_num_weights() const noexcept
{
    const long b = (long) bias.size();
    if (is_depthwise)
        return (long) channels * taps + b;
    // Divisibility by groups keeps this exact: 3 taps, 6 outputs, 4 inputs and 2 groups give 36,
    // plus 6 with a bias.
    return (long) taps * out_count * in_count / groups + b;
}

float Conv1D::get_weight(int k, int j, int m) const noexcept
{
    if (is_depthwise)
        return j == m ? depthwise_weight[(std::size_t) k](j) : 0.0f;
    return weight[(std::size_t) k](j, m);
}
} // namespace nam
