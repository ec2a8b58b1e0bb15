#pragma once

#include "matrix_ops.h"
#include "ring_buffer.h"

#include <Eigen/Dense>

#include <vector>

namespace nam
{
/** Dilated causal convolution along time, with channel groups and optional bias.

    output(t) = bias + sum over taps k of W[k] * x(t - (K - 1 - k) * dilation).
    When in, out and groups are equal the weights are held depthwise (one value
    per channel and tap) and no matrix products are used.

    Thread contract: built, given weights and sized (SetMaxBufferSize) on the
    loading thread; Process on the processing thread, with at most the prepared
    number of frames, never allocating.
*/
class Conv1D
{
public:
    using Matrix = Eigen::MatrixXf;

    Conv1D() = default;
    Conv1D(int in_channels, int out_channels, int kernel_size, int bias, int dilation, int groups = 1);

    void set_size_(int in_channels, int out_channels, int kernel_size, bool do_bias, int dilation, int groups = 1);
    void set_weights_(weights_it& weights);
    void set_size_and_weights_(int in_channels, int out_channels, int kernel_size, int dilation, bool do_bias,
                               int groups, weights_it& weights);

    void SetMaxBufferSize(int maxBufferSize);

    /** Convolves the first num_frames columns of input (in_channels rows) with the
        history; the result is in the first num_frames columns of GetOutput(). */
    void Process(const Eigen::Ref<const Matrix>& input, int num_frames) noexcept;

    /** The same arithmetic over a history held by the caller: output columns
        j_start.. are computed with the last tap reading input columns i_start.. */
    void process_(const Matrix& input, Matrix& output, long i_start, long ncols, long j_start) const noexcept;

    /** The history as a prewarm left it (see RingBuffer::CaptureSettled):
        capture on the preparing thread, restore on the processing thread. */
    void CapturePrewarmedState() noexcept { input_buffer.CaptureSettled(); }
    void RestorePrewarmedState() noexcept { input_buffer.RestoreSettled(); }

    Matrix& GetOutput() noexcept { return output; }
    const Matrix& GetOutput() const noexcept { return output; }

    long get_kernel_size() const noexcept;
    long get_in_channels() const noexcept;
    long get_out_channels() const noexcept;
    long get_num_weights() const noexcept;
    int get_dilation() const noexcept { return dilation; }
    int get_groups() const noexcept { return groups; }
    bool has_bias() const noexcept { return bias.size() > 0; }
    bool is_depthwise_form() const noexcept { return is_depthwise; }

    /** Weight of tap k from input m to output j (zero outside a group's block). */
    float get_weight(int k, int j, int m) const noexcept;

private:
    std::vector<Matrix> weight;
    std::vector<Eigen::VectorXf> depthwise_weight;
    bool is_depthwise = false;
    int channels = 0;
    Eigen::VectorXf bias;
    int dilation = 1;
    int groups = 1;
    RingBuffer input_buffer;
    Matrix output;
    int max_buffer_size = 0;

    int in_count = 0;
    int out_count = 0;
    int taps = 0;
};

/** Checks shared by the convolutions: positive sizes, groups dividing both sides. */
void check_conv_groups(int in_channels, int out_channels, int groups);
} // namespace nam
