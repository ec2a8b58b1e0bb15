#pragma once

#include "nam/activations.h"
#include "nam/conv1d.h"
#include "params.h"

#include <Eigen/Dense>

#include <memory>
#include <vector>

namespace nam::wavenet::detail
{
/** The post-stack head: per stage an activation, then a convolution.

    Thread contract: as the layers; process never allocates.
*/
class Head
{
public:
    using Matrix = Eigen::MatrixXf;

    explicit Head(const HeadParams& params);

    void set_weights_(weights_it& weights);
    long get_num_weights() const noexcept;
    void SetMaxBufferSize(int maxBufferSize);

    /** Modifies input; the result is the returned matrix's first num_frames columns. */
    const Matrix& process(Matrix& input, int num_frames) noexcept;

    /** The convolutions' histories as a prewarm left them (capture:
        preparing thread; restore: processing thread). */
    void CapturePrewarmedState() noexcept;
    void RestorePrewarmedState() noexcept;

    long receptive_field() const noexcept;
    int get_in_channels() const noexcept { return in_channels; }
    int get_out_channels() const noexcept { return out_channels; }

private:
    std::vector<Conv1D> convs;
    std::vector<std::shared_ptr<activations::Activation>> activations;
    int in_channels;
    int out_channels;
};
} // namespace nam::wavenet::detail
