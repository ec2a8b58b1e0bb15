#pragma once

#include "head.h"
#include "layer_array.h"
#include "nam/dsp.h"
#include "params.h"

#include <Eigen/Dense>

#include <memory>
#include <optional>
#include <vector>

namespace nam::wavenet
{
/** The general WaveNet: a chain of layer arrays fed by the input, every layer
    mixing in a condition (the input itself or a condition model's output), an
    optional post-stack head, and a head scale.

    Its history is the input history of every dilated convolution (and the
    condition model's). On silence each settles to one column repeated, which
    CapturePrewarmedState keeps (one value per convolution input channel) and
    RestorePrewarmedState writes back over each lookback.

    Thread contract: built (weights loaded in the constructor), sized, reset
    and captured on the preparing thread; process and RestorePrewarmedState on
    the audio thread, never overlapping the preparing calls. process allocates nothing for blocks up to the prepared
    size; a longer block regrows the storage (allocating) and starts from empty
    history rather than writing outside it.
*/
class WaveNet : public nam::DSP
{
public:
    using Matrix = Eigen::MatrixXf;

    WaveNet(int in_channels, const std::vector<LayerArrayParams>& layer_array_params, float head_scale, bool with_head,
            std::optional<HeadParams> head_params, std::vector<float> weights, std::unique_ptr<nam::DSP> condition_dsp,
            double expected_sample_rate);
    ~WaveNet() override = default;

    void process(float** input, float** output, int num_frames) override;
    int GetPrewarmSamples() override { return prewarm_samples; }
    void SetPrewarmOnReset(bool flag) override;
    void SetMaxBufferSize(int maxBufferSize) override;
    void RestorePrewarmedState() noexcept override;
    void CapturePrewarmedState() override;

    void set_weights_(std::vector<float>& weights);
    /** Number of values the weight stream must hold (head scale included). */
    long get_num_weights() const noexcept;
    float get_head_scale() const noexcept { return head_scale; }
    const std::vector<detail::LayerArray>& get_layer_arrays() const noexcept { return layer_arrays; }

protected:
    virtual void _process_condition(int num_frames);
    virtual void _set_condition_array(float** input, int num_frames);
    virtual int _get_condition_dim() const { return in_channels; }

private:
    int conditionRows() const noexcept;

    Matrix condition_input;
    Matrix condition_output;
    std::unique_ptr<nam::DSP> condition_dsp;
    std::vector<std::vector<float>> condition_dsp_inputs;
    std::vector<std::vector<float>> condition_dsp_outputs;
    std::vector<float*> condition_dsp_input_pointers;
    std::vector<float*> condition_dsp_output_pointers;
    std::vector<detail::LayerArray> layer_arrays;
    float head_scale;
    std::unique_ptr<detail::Head> head;
    Matrix head_input;
    int prewarm_samples = 0;
};
} // namespace nam::wavenet
