#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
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

    History storage: the 24 rings and the block scratch are laid out in one
    block of floats, sized by SetMaxBufferSize. By default the model owns
    that block. With SetExternalHistory(true) it owns none: its owner binds a
    block (BindExternalHistory) while the model runs and may hand the same
    block to another model meanwhile, as long as it restores the idle state
    (RestorePrewarmedState) after binding; what a model needs to return to
    its idle state stays with the model.

    On silence every layer input settles to one frame repeated, so the
    prewarmed state is kept as one frame per ring (its settled frame) plus
    the steady-input fields; RestorePrewarmedState writes the settled frame
    over the reach of every ring. That costs the receptive field times C
    floats of writing, and C floats of memory per ring (24 rings). prewarm()
    computes those frames layer by layer with the same kernels process()
    uses, on a few frames whose windows all hold one frame, instead of
    running the whole receptive field of silence: the state it leaves is the
    one a run of silence leaves, to the last bit.

    Weights never change after loading; clones share them.

    Thread contract: built and given its weights on a loading thread;
    SetMaxBufferSize, Reset, prewarm, CapturePrewarmedState,
    SetExternalHistory, ImportPrewarmedState on the preparing thread;
    process, RestorePrewarmedState and BindExternalHistory on the audio
    thread, never at the same time as the others. process does not allocate
    while num_frames is at most the prepared block size; RestorePrewarmedState
    and BindExternalHistory never allocate. Clone and ExportPrewarmedState
    only read. */
template <int C>
class A2FastModel : public DSP
{
    static_assert(C == 3 || C == 8, "the A2 shape has 3 or 8 channels");

public:
    A2FastModel(const std::array<int, kNumLayers>& dilations, double expected_sample_rate);

    /** Loads the weight stream (file order); throws std::runtime_error when it
        is too short or too long (the model keeps its previous weights). */
    void set_weights_(const std::vector<float>& weights);

    void prewarm() override;
    void process(float** input, float** output, int num_frames) override;
    int GetPrewarmSamples() override { return prewarm_samples; }
    void SetMaxBufferSize(int maxBufferSize) override;
    void RestorePrewarmedState() noexcept override;
    void CapturePrewarmedState() override;
    bool SetExternalHistory(bool external) override;
    std::size_t GetExternalHistoryFloats() const override;
    void BindExternalHistory(float* storage) noexcept override;
    bool ExportPrewarmedState(PrewarmedState& state) const override;
    bool ImportPrewarmedState(const PrewarmedState& state) override;
    std::unique_ptr<DSP> Clone() const override;

    /** Samples of the current constant input already run (diagnostics). */
    int GetSteadyCount() const { return steady_count; }

    /** Whether history storage is there to run on (own, or bound). */
    bool HasHistoryStorage() const noexcept { return storage != nullptr; }

    /** Whether another model uses the same weights (tests). */
    bool SharesWeightsWith(const A2FastModel& other) const noexcept { return weights == other.weights; }

    /** Blocks larger than this are refused rather than allocated. */
    static constexpr int kLargestBlock = 1 << 22;

private:
    /** Floats that live elsewhere: in the shared weights or in the history
        block. */
    template <typename T>
    struct Span
    {
        T* ptr = nullptr;
        std::size_t count = 0;

        T* data() const noexcept { return ptr; }
        T* begin() const noexcept { return ptr; }
        T* end() const noexcept { return ptr + count; }
        std::size_t size() const noexcept { return count; }
        bool empty() const noexcept { return ptr == nullptr; }
        T& operator[](std::size_t i) const noexcept { return ptr[i]; }
    };
    using FloatSpan = Span<float>;
    using WeightSpan = Span<const float>;

    /** Everything the weight stream gives, in the order the kernels stream
        it; immutable once loaded, shared by clones. */
    struct Weights
    {
        struct Layer
        {
            std::vector<float> conv_weights;     // tap, input column, output
            std::vector<float> conv_bias;        // C
            std::vector<float> mixin_weights;    // C
            std::vector<float> layer1x1_weights; // input column, output
            std::vector<float> layer1x1_bias;    // C
        };
        std::array<Layer, kNumLayers> layers;
        std::vector<float> rechannel_weights;
        std::vector<float> head_weights; // tap, channel
        float head_bias = 0.0f;
        float head_scale = 1.0f;
    };

    struct Ring
    {
        FloatSpan frames;       // (ring_size + max_buffer_size) frames plus padding
        std::size_t offset = 0; // where frames start in the history block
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
        WeightSpan conv_weights;
        WeightSpan conv_bias;
        WeightSpan mixin_weights;
        WeightSpan layer1x1_weights;
        WeightSpan layer1x1_bias;
        Ring ring;
    };

    /** Where the block scratch starts in the history block. */
    struct ScratchLayout
    {
        std::size_t residual = 0, head_sum = 0, condition = 0, head_out = 0;
    };

    /** A model of this shape without weights (for clones). */
    struct NoWeights
    {
    };
    A2FastModel(const std::array<int, kNumLayers>& dilations, double expected_sample_rate, NoWeights);

    std::shared_ptr<Weights> zeroWeights_() const;
    void useWeights_(std::shared_ptr<const Weights> loaded);
    void layOut_(int m);
    void bindStorage_(float* block) noexcept;
    void prepareRing_(Ring& ring, int reach, int m, std::size_t& offset);
    void writeRing_(Ring& ring, const float* source, int n);
    void fillReach_(Ring& ring, int reach) noexcept;
    void captureRing_(Ring& ring, int reach) noexcept;
    void settleOnSilence_(float& settledOutput);
    void keepSteadyFields_() noexcept;
    std::uint64_t stateTag_() const noexcept;
    bool steadyShortcut_(const float* input, float* output, int n, bool& counting);
    void prefetchHistory_(const Layer& layer, int n) const noexcept;
    /** After a kernel wrote n frames contiguously from ring_pos: puts those
        past the ring's end at its start, refreshes the mirrored tail and
        advances ring_pos, as writeRing_ would have. */
    void settleRing_(Ring& ring, int n) noexcept;

    std::shared_ptr<const Weights> weights;
    std::array<Layer, kNumLayers> layers;
    WeightSpan rechannel_weights;
    WeightSpan head_weights;
    float head_bias = 0.0f;
    float head_scale = 1.0f;
    Ring head;

    FloatSpan residual;
    FloatSpan head_sum;
    FloatSpan condition;
    FloatSpan head_out;

    // The history block: own_storage, or one bound by the owner.
    ScratchLayout scratch_layout;
    std::size_t storage_floats = 0;
    std::vector<float> own_storage;
    float* storage = nullptr;
    bool external_history = false;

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
