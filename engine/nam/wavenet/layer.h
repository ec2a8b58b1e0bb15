#pragma once

#include "nam/activations.h"
#include "nam/conv1d.h"
#include "nam/conv1x1.h"
#include "nam/film.h"
#include "nam/gating_activations.h"
#include "params.h"

#include <Eigen/Dense>

#include <memory>

namespace nam::wavenet::detail
{
/** One WaveNet layer: dilated convolution of the residual plus a mixin of the
    condition, an activation (optionally gated or blended), optional 1x1s back to
    the residual width and toward the head, and up to eight FiLM blocks.

    Thread contract: built, given weights and sized on the loading thread; Process
    on the processing thread with at most the prepared number of frames; it never
    allocates. Only the convolution's history carries from block to block.
*/
class Layer
{
public:
    using Matrix = Eigen::MatrixXf;

    explicit Layer(const LayerParams& params);

    void SetMaxBufferSize(int maxBufferSize);
    void set_weights_(weights_it& weights);
    long get_num_weights() const noexcept;

    void Process(const Eigen::Ref<const Matrix>& input, const Eigen::Ref<const Matrix>& condition,
                 int num_frames) noexcept;

    /** The convolution's history as a prewarm left it (capture: preparing
        thread; restore: processing thread). */
    void CapturePrewarmedState() noexcept { conv.CapturePrewarmedState(); }
    void RestorePrewarmedState() noexcept { conv.RestorePrewarmedState(); }

    /** The residual output: the next layer's input (channels rows). */
    const Matrix& GetOutputNextLayer() const noexcept { return output_next_layer; }
    /** The layer's contribution to the head (z itself when head_from_z). */
    const Matrix& GetHeadContribution() const noexcept { return head_from_z ? z : output_head; }
    const Matrix& GetOutputHead() const noexcept { return output_head; }
    const Matrix& GetZ() const noexcept { return z; }

    long get_head_rows() const noexcept { return head1x1 ? head1x1->get_out_channels() : bottleneck; }
    long get_channels() const noexcept { return conv.get_in_channels(); }
    long get_kernel_size() const noexcept { return conv.get_kernel_size(); }
    int get_dilation() const noexcept { return conv.get_dilation(); }

private:
    Conv1D conv;
    Conv1x1 input_mixin;
    std::unique_ptr<Conv1x1> layer1x1;
    std::unique_ptr<Conv1x1> head1x1;
    Matrix z;
    Matrix output_next_layer;
    Matrix output_head;
    std::shared_ptr<activations::Activation> activation;
    GatingMode gating_mode;
    int bottleneck;
    bool head_from_z;
    std::unique_ptr<gating_activations::GatingActivation> gating_activation;
    std::unique_ptr<gating_activations::BlendingActivation> blending_activation;
    std::unique_ptr<FiLM> conv_pre_film;
    std::unique_ptr<FiLM> conv_post_film;
    std::unique_ptr<FiLM> input_mixin_pre_film;
    std::unique_ptr<FiLM> input_mixin_post_film;
    std::unique_ptr<FiLM> activation_pre_film;
    std::unique_ptr<FiLM> activation_post_film;
    std::unique_ptr<FiLM> layer1x1_post_film;
    std::unique_ptr<FiLM> head1x1_post_film;
};
} // namespace nam::wavenet::detail
