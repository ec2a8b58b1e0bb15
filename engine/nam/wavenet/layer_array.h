#pragma once

#include "layer.h"
#include "nam/conv1d.h"
#include "nam/conv1x1.h"
#include "params.h"

#include <Eigen/Dense>

#include <vector>

namespace nam::wavenet::detail
{
/** A chain of layers between a rechannel 1x1 and a head convolution; the
    layers' head contributions are summed into the head convolution's input.

    Thread contract: as Layer.
*/
class LayerArray
{
public:
    using Matrix = Eigen::MatrixXf;

    explicit LayerArray(const LayerArrayParams& params);

    void SetMaxBufferSize(int maxBufferSize);
    void set_weights_(weights_it& weights);
    long get_num_weights() const noexcept;

    /** Head inputs start at zero. */
    void Process(const Eigen::Ref<const Matrix>& layer_inputs, const Eigen::Ref<const Matrix>& condition,
                 int num_frames) noexcept;
    /** Head inputs start as a copy of head_inputs_in (same row count). */
    void Process(const Eigen::Ref<const Matrix>& layer_inputs, const Eigen::Ref<const Matrix>& condition,
                 const Eigen::Ref<const Matrix>& head_inputs_in, int num_frames) noexcept;
    /** Every layer's and the head convolution's history as a prewarm left
        it (capture: preparing thread; restore: processing thread). */
    void CapturePrewarmedState() noexcept;
    void RestorePrewarmedState() noexcept;

    void ProcessInner(const Eigen::Ref<const Matrix>& layer_inputs, const Eigen::Ref<const Matrix>& condition,
                      int num_frames) noexcept;

    Matrix& GetHeadOutputs() noexcept { return head_rechannel.GetOutput(); }
    const Matrix& GetHeadOutputs() const noexcept { return head_rechannel.GetOutput(); }
    const Matrix& GetLayerOutputs() const noexcept { return layer_outputs; }
    Matrix& GetHeadInputs() noexcept { return head_inputs; }

    long get_receptive_field() const noexcept;
    long _get_channels() const noexcept { return layers.empty() ? 0 : layers.front().get_channels(); }
    long get_input_size() const noexcept { return rechannel.get_in_channels(); }
    long get_head_input_channels() const noexcept { return head_input_channels; }
    long get_head_size() const noexcept { return head_rechannel.get_out_channels(); }
    long get_head_kernel_size() const noexcept { return head_rechannel.get_kernel_size(); }
    const std::vector<Layer>& get_layers() const noexcept { return layers; }

private:
    Conv1x1 rechannel;
    std::vector<Layer> layers;
    Matrix layer_outputs;
    Matrix head_inputs;
    Conv1D head_rechannel;
    int head_input_channels;
};
} // namespace nam::wavenet::detail
