#pragma once

#include "matrix_ops.h"

#include <Eigen/Dense>

namespace nam
{
/** Pointwise (per-frame) linear map between channel counts, with groups and an
    optional bias; depthwise storage when in, out and groups are equal.

    Thread contract: built, given weights and sized on the loading thread;
    process_ on the processing thread, never allocating. process() returns a new
    matrix and is for the loading thread and tests only.
*/
class Conv1x1
{
public:
    using Matrix = Eigen::MatrixXf;

    Conv1x1() = default;
    Conv1x1(int in_channels, int out_channels, bool bias, int groups = 1);

    void SetMaxBufferSize(int maxBufferSize);
    void set_weights_(weights_it& weights);

    /** Writes the first num_frames columns of GetOutput(). */
    void process_(const Eigen::Ref<const Matrix>& input, int num_frames) noexcept;
    Matrix process(const Matrix& input, int num_frames) const;

    Matrix& GetOutput() noexcept { return output; }
    const Matrix& GetOutput() const noexcept { return output; }

    long get_in_channels() const noexcept { return in_count; }
    long get_out_channels() const noexcept { return out_count; }
    long get_num_weights() const noexcept;
    int get_groups() const noexcept { return groups; }
    bool has_bias() const noexcept { return do_bias; }

private:
    Matrix weight;
    Eigen::VectorXf depthwise_weight;
    Eigen::VectorXf bias;
    int groups = 1;
    bool is_depthwise = false;
    int channels = 0;
    Matrix output;
    bool do_bias = false;

    int in_count = 0;
    int out_count = 0;
};
} // namespace nam
