/*
 * Loads an A2 model's weights and runs audio blocks through its layers. A flat weight stream is
 * rearranged into a shared, read-only Weights object, and each model views it through spans, so
 * clones can use the same numbers. For each block, process() first tries the steady-input
 * shortcut; otherwise it scales the input into C channels, passes it from layer to layer through
 * their history rings, and filters the accumulated head sums into the output. Rings must have
 * storage before a block is computed: a model with its own storage gets it from
 * SetMaxBufferSize(), an external-history model needs a block bound after sizing.
 */
#include "nam/wavenet/a2_fast/a2_fast_model.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "nam/wavenet/a2_fast/a2_fast_detail.h"
#include "nam/wavenet/a2_fast/kernels.h"

namespace nam::wavenet::a2_fast
{
using namespace detail;

namespace
{
/** Reads the weight stream front to back. */
class Stream
{
public:
    explicit Stream(const std::vector<float>& w)
        : weights(w)
    {
    }

    float next()
    {
        // Checked before the read, so a stream that is too short, or empty, throws instead of
        // reading past the vector.
        if (position >= weights.size())
            throw std::runtime_error("A2FastModel: weight stream exhausted");
        return weights[position++];
    }

    size_t remaining() const { return weights.size() - position; }

private:
    // Held by reference: the vector must outlive the Stream.
    const std::vector<float>& weights;
    size_t position = 0;
};
} // namespace

// Delegates the shape to the constructor below, then installs zero weights, so the weight spans
// point at real arrays even before set_weights_() runs.
template <int C>
A2FastModel<C>::A2FastModel(const std::array<int, kNumLayers>& dilations, double expected_sample_rate_)
    : A2FastModel(dilations, expected_sample_rate_, NoWeights{})
{
    useWeights_(zeroWeights_());
}

// Sets up the shape but leaves the weight spans unset. Whoever uses this constructor must call
// useWeights_() before processing, as Clone() does.
template <int C>
A2FastModel<C>::A2FastModel(const std::array<int, kNumLayers>& dilations, double expected_sample_rate_, NoWeights)
    : DSP(1, 1, expected_sample_rate_)
{
    for (size_t l = 0; l < (size_t) kNumLayers; ++l)
    {
        Layer& layer = layers[l];
        layer.kernel_size = kKernelSizes[l];
        layer.dilation = dilations[l];
        // The upper bound is 65536, which keeps reach well within an int: with 15 taps it is at
        // most 65536 * 14 = 917504.
        if (layer.dilation < 1 || layer.dilation > 1 << 16)
            throw std::runtime_error("A2FastModel: unexpected dilation " + std::to_string(layer.dilation));
        // How many past frames the oldest tap looks back. With 6 taps and dilation 4 that is 4 * 5
        // = 20 frames.
        layer.reach = layer.dilation * (layer.kernel_size - 1);
    }
    prewarm_samples = prewarmSamplesFor(dilations);

    // Settle the kernel choice here, off the audio thread.
    (void) kernels::active();
}

// Sizes every array for this model's kernel sizes, plus the padding that kernels may read past the
// end. With C = 8, a 6-tap layer gets 6 * 8 * 8 = 384 convolution weights and 8 padding floats.
template <int C>
std::shared_ptr<typename A2FastModel<C>::Weights> A2FastModel<C>::zeroWeights_() const
{
    auto zero = std::make_shared<Weights>();
    for (size_t l = 0; l < (size_t) kNumLayers; ++l)
    {
        auto& layer = zero->layers[l];
        layer.conv_weights = padded((size_t) (layers[l].kernel_size * C * C));
        layer.conv_bias = padded(C);
        layer.mixin_weights = padded(C);
        layer.layer1x1_weights = padded(C * C);
        layer.layer1x1_bias = padded(C);
    }
    zero->rechannel_weights = padded(C);
    zero->head_weights = padded(kHeadTaps * C);
    return zero;
}

template <int C>
void A2FastModel<C>::useWeights_(std::shared_ptr<const Weights> loaded)
{
    // This shared pointer keeps the arrays alive that the spans below point into, so it must be
    // replaced together with them. The head bias and scale are copied by value.
    weights = std::move(loaded);
    const auto view = [](const std::vector<float>& v) { return WeightSpan{v.data(), v.size()}; };
    for (size_t l = 0; l < (size_t) kNumLayers; ++l)
    {
        const auto& source = weights->layers[l];
        Layer& layer = layers[l];
        layer.conv_weights = view(source.conv_weights);
        layer.conv_bias = view(source.conv_bias);
        layer.mixin_weights = view(source.mixin_weights);
        layer.layer1x1_weights = view(source.layer1x1_weights);
        layer.layer1x1_bias = view(source.layer1x1_bias);
    }
    rechannel_weights = view(weights->rechannel_weights);
    head_weights = view(weights->head_weights);
    head_bias = weights->head_bias;
    head_scale = weights->head_scale;
}

template <int C>
void A2FastModel<C>::set_weights_(const std::vector<float>& stream_)
{
    // Loaded into fresh weights: clones keep theirs, and a stream that
    // fails half-way leaves the model as it was.
    auto loaded = zeroWeights_();
    Stream stream(stream_);
    for (int c = 0; c < C; ++c)
        loaded->rechannel_weights[(size_t) c] = stream.next();

    for (size_t l = 0; l < (size_t) kNumLayers; ++l)
    {
        auto& layer = loaded->layers[l];
        const int K = layers[l].kernel_size;
        // The stream runs by output, input, tap; the array is stored by tap, input, output, which
        // puts the weights from one input to all outputs side by side. With C = 3, output 1, input
        // 2 and tap 4 land at (4 * 3 + 2) * 3 + 1 = 43.
        for (int o = 0; o < C; ++o)
            for (int j = 0; j < C; ++j)
                for (int k = 0; k < K; ++k)
                    layer.conv_weights[(size_t) ((k * C + j) * C + o)] = stream.next();
        for (int o = 0; o < C; ++o)
            layer.conv_bias[(size_t) o] = stream.next();
        for (int o = 0; o < C; ++o)
            layer.mixin_weights[(size_t) o] = stream.next();
        // Transposed as well: with C = 3, output 1 and input 2 come at offset 5 of this matrix in
        // the stream and are stored at 7.
        for (int o = 0; o < C; ++o)
            for (int j = 0; j < C; ++j)
                layer.layer1x1_weights[(size_t) (j * C + o)] = stream.next();
        for (int o = 0; o < C; ++o)
            layer.layer1x1_bias[(size_t) o] = stream.next();
    }

    // The stream holds all taps of one channel before the next channel; the array holds all
    // channels of one tap together.
    for (int j = 0; j < C; ++j)
        for (int k = 0; k < kHeadTaps; ++k)
            loaded->head_weights[(size_t) (k * C + j)] = stream.next();
    loaded->head_bias = stream.next();
    loaded->head_scale = stream.next();

    // Leftover floats mean the stream belongs to another shape. This check stands before
    // useWeights_() so that a mismatch keeps the old weights. Two floats left over are reported as
    // 8 bytes.
    if (stream.remaining() != 0)
        throw std::runtime_error("A2FastModel: weight stream has " + std::to_string(stream.remaining() * 4)
                                 + " trailing bytes");
    useWeights_(std::move(loaded));
}

// The clone shares the weights, which is possible because they are const, and a later
// set_weights_() on either model replaces just that model's pointer. Rings and steady-input fields
// are not copied here, so the clone has to be sized and prewarmed itself.
template <int C>
std::unique_ptr<DSP> A2FastModel<C>::Clone() const
{
    std::array<int, kNumLayers> dilations{};
    for (size_t l = 0; l < (size_t) kNumLayers; ++l)
        dilations[l] = layers[l].dilation;
    std::unique_ptr<A2FastModel<C>> clone(new A2FastModel<C>(dilations, expected_sample_rate, NoWeights{}));
    clone->useWeights_(weights);
    CopyMetadataTo(*clone);
    return clone;
}

// Appends n frames, wrapping at ring_size, and advances ring_pos. n must not exceed
// max_buffer_size. With ring_size 8, ring_pos 6 and n = 4, two frames go to 6 and 7, two to 0 and
// 1, and ring_pos becomes 2.
template <int C>
void A2FastModel<C>::writeRing_(Ring& ring, const float* source, int n)
{
    float* frames = ring.frames.data();
    const int pos = ring.ring_pos;
    const int first = std::min(ring.ring_size - pos, n);
    const int rest = n - first;
    std::memcpy(frames + (size_t) pos * C, source, sizeof(float) * (size_t) first * C);
    if (rest > 0)
        std::memcpy(frames, source + (size_t) first * C, sizeof(float) * (size_t) rest * C);

    // Keep the tail after ring_size a copy of the first max_buffer_size frames.
    if (pos < max_buffer_size)
    {
        const int count = std::min(first, max_buffer_size - pos);
        std::memcpy(frames + (size_t) (ring.ring_size + pos) * C, frames + (size_t) pos * C,
                    sizeof(float) * (size_t) count * C);
    }
    // Wrapped frames sit at the very start, so they need a mirrored copy too. Without it, a window
    // running over the ring's end would read old frames.
    if (rest > 0)
        std::memcpy(frames + (size_t) ring.ring_size * C, frames, sizeof(float) * (size_t) rest * C);

    // Masking equals a modulo because ring_size is a power of two.
    ring.ring_pos = (pos + n) & ring.ring_mask;
}

template <int C>
void A2FastModel<C>::settleRing_(Ring& ring, int n) noexcept
{
    // n frames were written contiguously from ring_pos, so those past the
    // end of the ring landed in the mirrored tail: they belong at the start.
    // Frames at positions below max_buffer_size get their mirrored copy.
    float* frames = ring.frames.data();
    const int pos = ring.ring_pos;
    const int first = std::min(ring.ring_size - pos, n);
    const int rest = n - first;
    // The tail already holds these wrapped frames, so copying them to the start makes both places
    // agree; no copy back is needed.
    if (rest > 0)
        std::memcpy(frames, frames + (size_t) ring.ring_size * C, sizeof(float) * (size_t) rest * C);
    if (pos < max_buffer_size)
    {
        const int count = std::min(first, max_buffer_size - pos);
        std::memcpy(frames + (size_t) (ring.ring_size + pos) * C, frames + (size_t) pos * C,
                    sizeof(float) * (size_t) count * C);
    }
    ring.ring_pos = (pos + n) & ring.ring_mask;
}

template <int C>
void A2FastModel<C>::prefetchHistory_(const Layer& layer, int n) const noexcept
{
    const Ring& ring = layer.ring;
    if (ring.frames.empty())
        return;
    const char* base = reinterpret_cast<const char*>(ring.frames.data());
    const int pos = ring.ring_pos; // where this block's frames will go
    for (int k = 0; k < layer.kernel_size; ++k)
    {
        // The past part of tap k's window; with small dilations the windows
        // overlap and only the new part of each is fetched.
        const int windowStart = -layer.reach + k * layer.dilation; // frames relative to pos
        // The previous tap's window ended at windowStart - dilation + n, so fetching resumes
        // there. With reach 20, dilation 4 and n = 16, tap 0 fetches frames -20 to -5, tap 1 just
        // -4 to -1, and later taps nothing.
        const int from = k == 0 ? windowStart : std::max(windowStart, windowStart - layer.dilation + n);
        const int to = std::min(0, windowStart + n);
        if (from >= to)
            continue;
        // The mask also wraps negative positions. A range that runs over ring_size continues in
        // the mirrored tail, so it needs no splitting.
        const int start = (pos + from) & ring.ring_mask;
        const size_t bytes = sizeof(float) * C * (size_t) (to - from);
        const char* first = base + sizeof(float) * C * (size_t) start;
        for (size_t b = 0; b < bytes; b += 64)
            __builtin_prefetch(first + b, 0, 3);
    }
    // And the place this block's frames are written to.
    const int firstFrames = std::min(ring.ring_size - pos, n);
    const char* write = base + sizeof(float) * C * (size_t) pos;
    for (size_t b = 0; b < sizeof(float) * C * (size_t) firstFrames; b += 64)
        __builtin_prefetch(write + b, 1, 3);
    for (size_t b = 0; b < sizeof(float) * C * (size_t) (n - firstFrames); b += 64)
        __builtin_prefetch(base + b, 1, 3);
}

// Returns true once the output has been filled from steady_output. Otherwise the block must be
// computed, and counting tells process() whether to add its frames to steady_count afterwards.
template <int C>
bool A2FastModel<C>::steadyShortcut_(const float* input, float* output, int n, bool& counting)
{
    const std::uint32_t first = bitsOf(input[0]);
    // With the sign bit masked off, 0x7f800000 is infinity and larger values are NaN, so only
    // finite input counts as constant. Comparing bits also keeps 0.0 and -0.0 apart.
    bool constant = (first & 0x7fffffffu) < 0x7f800000u;
    // An 8-channel block of, say, 20 frames is computed and resets the count. prewarm() applies
    // the same rule to its block size, so the two must be changed together.
    if (C == 8 && n % 8 != 0)
        constant = false;
    for (int i = 1; constant && i < n; ++i)
        constant = bitsOf(input[i]) == first;

    if (constant && first == steady_input)
    {
        if (steady_count > prewarm_samples)
        {
            // The rings and their positions stay untouched here; the next computed block continues
            // from the frames last written.
            std::fill(output, output + n, steady_output);
            return true;
        }
        counting = true;
        return false;
    }
    // The count restarts for a new value or a varying block. A constant block still gets its own n
    // frames added at the end of process().
    steady_count = 0;
    steady_input = first;
    counting = constant;
    return false;
}

template <int C>
void A2FastModel<C>::process(float** input, float** output, int num_frames)
{
    // Growing allocates and lays the rings out again, so a model with its own storage loses its
    // past and restarts from zeros.
    if (num_frames > max_buffer_size)
        SetMaxBufferSize(num_frames); // an external-history model is left unbound: refused below
    if (num_frames < 1)
        return;
    if (storage == nullptr)
        throw std::logic_error("A2FastModel: no history storage bound");

    const int n = num_frames;
    const float* u = input[0];
    float* y = output[0];

    bool counting = false;
    if (steadyShortcut_(u, y, n, counting))
        return;

    for (int i = 0; i < n; ++i)
    {
        condition[(size_t) i] = u[i];
        for (int c = 0; c < C; ++c)
            residual[(size_t) (i * C + c)] = rechannel_weights[(size_t) c] * u[i];
    }
    // The same head_sum is handed to every layer in turn, so it is cleared once per block, not per
    // layer.
    std::fill(head_sum.begin(), head_sum.begin() + (size_t) n * C, 0.0f);

    const kernels::Table& table = kernels::active();
    auto* const layerKernel = C == 8 ? table.layer8 : table.layer3;
    auto* const headKernel = C == 8 ? table.head8 : table.head3;

    // Layer l reads its input from its own ring, where the previous layer
    // (or, for layer 0, the input stage) put it. Kernels that can write the
    // next layer's input elsewhere write it straight into that layer's ring;
    // the others update the residual in place and it is copied there.
    writeRing_(layers[0].ring, residual.data(), n);
    // Layer kernels have 6 or 15 taps, as checked below, so 16 slots hold them.
    const float* taps[16];
    for (size_t l = 0; l < layers.size(); ++l)
    {
        Layer& layer = layers[l];
        if (layer.kernel_size != 6 && layer.kernel_size != 15)
            throw std::runtime_error("A2FastModel: unexpected kernel_size " + std::to_string(layer.kernel_size));

        Ring& ring = layer.ring;
        // ring_pos has already moved past this block. The result may be negative; the mask below
        // wraps it.
        const int blockStart = ring.ring_pos - n;
        for (int k = 0; k < layer.kernel_size; ++k)
        {
            // Tap 0 reads the oldest window and the last tap the block itself. With ring_size 64,
            // ring_pos 10, n = 16, reach 20 and dilation 4, blockStart is -6, so tap 0 starts at
            // 38 and tap 5 at 58, running on into the mirrored tail.
            const int start = (blockStart - (layer.reach - k * layer.dilation)) & ring.ring_mask;
            taps[k] = ring.frames.data() + (size_t) start * C;
        }

        Ring* const next = l + 1 < layers.size() ? &layers[l + 1].ring : nullptr;
        // The last tap's window is this block's input (the mirrored tail
        // keeps it contiguous).
        float* const in = table.next_input ? const_cast<float*>(taps[layer.kernel_size - 1]) : residual.data();
        // The write may run past ring_size into the tail; settleRing_() then puts it in order. The
        // last layer has no successor, and what it leaves in residual is not read again in this
        // block.
        float* const out = table.next_input && next != nullptr ? next->frames.data() + (size_t) next->ring_pos * C
                                                                : residual.data();
        kernels::LayerArgs args {taps,
                                 layer.kernel_size,
                                 layer.conv_weights.data(),
                                 layer.conv_bias.data(),
                                 layer.mixin_weights.data(),
                                 layer.layer1x1_weights.data(),
                                 layer.layer1x1_bias.data(),
                                 condition.data(),
                                 in,
                                 head_sum.data(),
                                 n,
                                 out};
        // The next layer's taps read its history, which with many instances
        // in a process has left the caches since the last block: have it on
        // its way while this layer computes.
        if (next != nullptr)
            prefetchHistory_(layers[l + 1], n);
        layerKernel(args);

        // This must happen before the next iteration, which derives its taps from the ring_pos
        // advanced here.
        if (next != nullptr)
        {
            if (table.next_input)
                settleRing_(*next, n);
            else
                writeRing_(*next, residual.data(), n);
        }
    }

    writeRing_(head, head_sum.data(), n);
    const int headStart = head.ring_pos - n;
    // The same window arithmetic as for the layers, with dilation 1 and a reach of kHeadTaps - 1.
    for (int k = 0; k < kHeadTaps; ++k)
        taps[k] = head.frames.data() + (size_t) ((headStart - (kHeadTaps - 1 - k)) & head.ring_mask) * C;
    kernels::HeadArgs headArgs {taps, head_weights.data(), head_bias, head_scale, head_out.data(), n};
    headKernel(headArgs);

    // The input has been read completely by now, so input and output may be the same buffer.
    std::copy(head_out.begin(), head_out.begin() + n, y);

    if (counting)
    {
        // Capped one above the threshold, so long silence cannot overflow the int. With
        // prewarm_samples 1000 and blocks of 256 the count goes 256, 512, 768, 1001, and the fifth
        // block takes the shortcut.
        steady_count = std::min(steady_count + n, prewarm_samples + 1);
        steady_output = y[n - 1];
    }
}

// process() picks the 3-channel kernels for any C other than 8, so another channel count would
// need kernels of its own.
template class A2FastModel<3>;
template class A2FastModel<8>;
} // namespace nam::wavenet::a2_fast
