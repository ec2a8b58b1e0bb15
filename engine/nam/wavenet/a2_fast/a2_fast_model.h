#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "nam/dsp.h"
#include "nam/wavenet/a2_fast/a2_shape.h"

namespace nam::wavenet::a2_fast
{
/** The fixed-shape A2 WaveNet with C channels (3 or 8): 23 dilated layers of
    kernel size 6 or 15, LeakyReLU 0.01, a 16-tap head; one mono input and one
    mono output.

    Every layer keeps its input history in a power-of-two ring followed by a
    mirrored copy of its first max_buffer_size frames, so each tap reads one
    contiguous window per block. Frames are stored with the C channel values
    of one sample contiguous.

    On silence every layer input settles to one frame repeated, so the
    prewarmed state is kept as one frame per ring (its settled frame, stored
    when the prewarm ends) plus the steady-input fields; RestorePrewarmedState
    writes the settled frame over the reach of every ring. That costs the
    receptive field times C floats of writing, and C floats of memory per
    ring (24 rings).

    Thread contract: built and given its weights on a loading thread;
    SetMaxBufferSize, Reset, prewarm and CapturePrewarmedState on the
    preparing thread; process and RestorePrewarmedState on the audio thread,
    never at the same time as the others. process does not allocate while
    num_frames is at most the prepared block size; RestorePrewarmedState never
    allocates. */
template <int C>
class A2FastModel : public DSP
{
    static_assert(C == 3 || C == 8, "the A2 shape has 3 or 8 channels");

public:
    A2FastModel(const std::array<int, kNumLayers>& dilations, double expected_sample_rate);

    /** Loads the weight stream (file order); throws std::runtime_error when it
        is too short or too long. */
    void set_weights_(const std::vector<float>& weights);

    void process(float** input, float** output, int num_frames) override;
    int GetPrewarmSamples() override { return prewarm_samples; }
    void SetMaxBufferSize(int maxBufferSize) override;
    void RestorePrewarmedState() noexcept override;
    void CapturePrewarmedState() override;

    /** Samples of the current constant input already run (diagnostics). */
    int GetSteadyCount() const { return steady_count; }

    /** Blocks larger than this are refused rather than allocated. */
    static constexpr int kLargestBlock = 1 << 22;

private:
    struct Ring
    {
        std::vector<float> frames; // (ring_size + max_buffer_size) frames plus padding
        int ring_size = 0;
        int ring_mask = 0;
        int ring_pos = 0;
        std::array<float, C> settled{}; // the frame the prewarm left in the reach
    };

    struct Layer
    {
        int kernel_size = 0;
        int dilation = 0;
        int reach = 0;
        std::vector<float> conv_weights;     // tap, input column, output
        std::vector<float> conv_bias;        // C
        std::vector<float> mixin_weights;    // C
        std::vector<float> layer1x1_weights; // input column, output
        std::vector<float> layer1x1_bias;    // C
        Ring ring;
    };

    void prepareRing_(Ring& ring, int reach, int m);
    void writeRing_(Ring& ring, const float* source, int n);
    void fillReach_(Ring& ring, int reach) noexcept;
    void captureRing_(Ring& ring, int reach) noexcept;
    bool steadyShortcut_(const float* input, float* output, int n, bool& counting);
    void prefetchHistory_(const Layer& layer, int n) const noexcept;
    /** After a kernel wrote n frames contiguously from ring_pos: puts those
        past the ring's end at its start, refreshes the mirrored tail and
        advances ring_pos, as writeRing_ would have. */
    void settleRing_(Ring& ring, int n) noexcept;

    std::array<Layer, kNumLayers> layers;
    std::vector<float> rechannel_weights;
    std::vector<float> head_weights; // tap, channel
    float head_bias = 0.0f;
    float head_scale = 1.0f;
    Ring head;

    std::vector<float> residual;
    std::vector<float> head_sum;
    std::vector<float> condition;
    std::vector<float> head_out;

    int prewarm_samples = 0;
    int steady_count = 0;
    std::uint32_t steady_input = 0;
    float steady_output = 0.0f;

    // The steady-input fields as the last prewarm (or clearing) left them.
    int settled_steady_count = 0;
    std::uint32_t settled_steady_input = 0;
    float settled_steady_output = 0.0f;
};

extern template class A2FastModel<3>;
extern template class A2FastModel<8>;
} // namespace nam::wavenet::a2_fast
