// The A2 model's history: the layout of its rings and scratch in one block
// (own or bound from outside), the prewarmed idle state (settled frames and
// steady-input fields), computing it without running the silence, and
// taking it in and out.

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

template <int C>
void A2FastModel<C>::prepareRing_(Ring& ring, int reach, int m, std::size_t& offset)
{
    ring.ring_size = nextPowerOfTwo(std::max(1, m + reach));
    ring.ring_mask = ring.ring_size - 1;
    ring.ring_pos = reach;
    ring.settled.fill(0.0f);
    ring.offset = offset;
    offset = aligned(offset + (size_t) (ring.ring_size + m) * C + kPadding);
}

template <int C>
void A2FastModel<C>::layOut_(int m)
{
    std::size_t offset = 0;
    for (Layer& layer : layers)
        prepareRing_(layer.ring, layer.reach, m, offset);
    prepareRing_(head, kHeadTaps - 1, m, offset);
    const auto take = [&offset](std::size_t floats)
    {
        const std::size_t at = offset;
        offset = aligned(offset + floats + kPadding);
        return at;
    };
    scratch_layout.residual = take((size_t) m * C);
    scratch_layout.head_sum = take((size_t) m * C);
    scratch_layout.condition = take((size_t) m);
    scratch_layout.head_out = take((size_t) m);
    storage_floats = offset;
}

template <int C>
void A2FastModel<C>::bindStorage_(float* block) noexcept
{
    storage = block;
    const int m = max_buffer_size;
    const auto span = [block](std::size_t at, std::size_t count) {
        return block != nullptr ? FloatSpan{block + at, count} : FloatSpan{};
    };
    for (Layer& layer : layers)
        layer.ring.frames = span(layer.ring.offset, (size_t) (layer.ring.ring_size + m) * C + kPadding);
    head.frames = span(head.offset, (size_t) (head.ring_size + m) * C + kPadding);
    residual = span(scratch_layout.residual, (size_t) m * C + kPadding);
    head_sum = span(scratch_layout.head_sum, (size_t) m * C + kPadding);
    condition = span(scratch_layout.condition, (size_t) m + kPadding);
    head_out = span(scratch_layout.head_out, (size_t) m + kPadding);
}

template <int C>
void A2FastModel<C>::SetMaxBufferSize(int maxBufferSize)
{
    if (maxBufferSize > kLargestBlock)
        throw std::invalid_argument("A2FastModel: block size " + std::to_string(maxBufferSize) + " is too large");
    const int m = std::max(0, maxBufferSize);
    DSP::SetMaxBufferSize(m);
    steady_count = 0;

    bindStorage_(nullptr);
    layOut_(m);
    if (!external_history)
    {
        // All history and scratch start as zeros.
        own_storage.assign(storage_floats + kAlignFloats, 0.0f);
        bindStorage_(alignedStart(own_storage));
    }

    settled_steady_count = steady_count;
    settled_steady_input = steady_input;
    settled_steady_output = steady_output;
}

template <int C>
bool A2FastModel<C>::SetExternalHistory(bool external)
{
    if (external == external_history)
        return true;
    external_history = external;
    if (external)
    {
        bindStorage_(nullptr);
        std::vector<float>().swap(own_storage);
    }
    else
    {
        // Back to a block of its own, in the idle state.
        own_storage.assign(storage_floats + kAlignFloats, 0.0f);
        bindStorage_(alignedStart(own_storage));
        RestorePrewarmedState();
    }
    return true;
}

template <int C>
std::size_t A2FastModel<C>::GetExternalHistoryFloats() const
{
    return external_history ? storage_floats : 0;
}

template <int C>
void A2FastModel<C>::BindExternalHistory(float* block) noexcept
{
    if (external_history)
        bindStorage_(block);
}

template <int C>
void A2FastModel<C>::fillReach_(Ring& ring, int reach) noexcept
{
    // The reach frames before ring_pos are all a later block reads of the
    // past; those below max_buffer_size also have a mirrored copy.
    if (ring.frames.empty() || reach < 1)
        return;
    float* frames = ring.frames.data();
    int pos = (ring.ring_pos - reach) & ring.ring_mask;
    for (int remaining = std::min(reach, ring.ring_size); remaining > 0;)
    {
        const int count = std::min(remaining, ring.ring_size - pos);
        const int mirrored = std::max(0, std::min(count, max_buffer_size - pos));
        fillFrames<C>(frames + (size_t) pos * C, count, ring.settled.data());
        fillFrames<C>(frames + (size_t) (ring.ring_size + pos) * C, mirrored, ring.settled.data());
        remaining -= count;
        pos = 0;
    }
}

template <int C>
void A2FastModel<C>::captureRing_(Ring& ring, int reach) noexcept
{
    if (ring.frames.empty())
        return;
    // After a prewarm the reach holds one settled frame repeated (the kernels
    // sum every frame in one order whatever its place in a block, so the
    // settled frames agree to the last bit); the newest stands for all.
    const int newest = (ring.ring_pos - 1) & ring.ring_mask;
    std::memcpy(ring.settled.data(), ring.frames.data() + (size_t) newest * C, sizeof(float) * C);
    fillReach_(ring, reach);
}

template <int C>
void A2FastModel<C>::CapturePrewarmedState()
{
    for (Layer& layer : layers)
        captureRing_(layer.ring, layer.reach);
    captureRing_(head, kHeadTaps - 1);
    keepSteadyFields_();
}

template <int C>
void A2FastModel<C>::keepSteadyFields_() noexcept
{
    settled_steady_count = steady_count;
    settled_steady_input = steady_input;
    settled_steady_output = steady_output;
}

template <int C>
void A2FastModel<C>::RestorePrewarmedState() noexcept
{
    for (Layer& layer : layers)
        fillReach_(layer.ring, layer.reach);
    fillReach_(head, kHeadTaps - 1);
    steady_count = settled_steady_count;
    steady_input = settled_steady_input;
    steady_output = settled_steady_output;
}

template <int C>
void A2FastModel<C>::settleOnSilence_(float& settledOutput)
{
    // On silence every layer input settles to one frame repeated. Layer by
    // layer, that frame is run through the layer's kernel with every tap
    // reading it: what process() computes for any frame once silence has
    // filled the windows (the kernels sum a frame in one order wherever it
    // lies in a block). A few frames suffice; all come out the same.
    constexpr int n = 8;
    std::vector<float> window(padded((size_t) n * C)), frames(padded((size_t) n * C)), sums(padded((size_t) n * C));
    std::vector<float> next(padded((size_t) n * C)), silence(padded(n)), out(padded(n));
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < C; ++c)
            frames[(size_t) (i * C + c)] = rechannel_weights[(size_t) c] * silence[(size_t) i]; // as process() does

    const kernels::Table& table = kernels::active();
    auto* const layerKernel = C == 8 ? table.layer8 : table.layer3;
    auto* const headKernel = C == 8 ? table.head8 : table.head3;
    const float* taps[16];
    for (Layer& layer : layers)
    {
        std::copy(frames.begin(), frames.end(), window.begin());
        std::copy(frames.begin(), frames.begin() + C, layer.ring.settled.begin());
        for (int k = 0; k < layer.kernel_size; ++k)
            taps[k] = window.data();
        kernels::LayerArgs args{taps,
                                layer.kernel_size,
                                layer.conv_weights.data(),
                                layer.conv_bias.data(),
                                layer.mixin_weights.data(),
                                layer.layer1x1_weights.data(),
                                layer.layer1x1_bias.data(),
                                silence.data(),
                                frames.data(),
                                sums.data(),
                                n,
                                next.data()};
        layerKernel(args);
        // Kernels that write the next layer's input elsewhere wrote it to next.
        if (table.next_input)
            std::swap(frames, next);
    }
    std::copy(sums.begin(), sums.begin() + C, head.settled.begin());
    for (int k = 0; k < kHeadTaps; ++k)
        taps[k] = sums.data();
    kernels::HeadArgs headArgs{taps, head_weights.data(), head_bias, head_scale, out.data(), n};
    headKernel(headArgs);
    settledOutput = out[(size_t) n - 1];
}

template <int C>
void A2FastModel<C>::prewarm()
{
    if (max_buffer_size == 0)
        SetMaxBufferSize(4096);

    float settledOutput = 0.0f;
    settleOnSilence_(settledOutput);
    for (Layer& layer : layers)
        fillReach_(layer.ring, layer.reach);
    fillReach_(head, kHeadTaps - 1);

    // The steady-input fields as prewarm_samples of silence in blocks of
    // max_buffer_size leave them (see steadyShortcut_). When the count ends
    // at exactly prewarm_samples the next silent block is computed and sets
    // the output again, so settling it here changes nothing heard.
    const int m = std::max(1, max_buffer_size);
    const long blocks = ((long) prewarm_samples + m - 1) / m;
    const bool constant = C != 8 || m % 8 == 0;
    if (!constant)
    {
        steady_count = 0;
        steady_input = 0;
    }
    else
    {
        if (steady_input != 0)
        {
            steady_count = 0;
            steady_input = 0;
        }
        if (steady_count <= prewarm_samples)
        {
            steady_count = (int) std::min<long>(steady_count + blocks * m, (long) prewarm_samples + 1);
            steady_output = settledOutput;
        }
    }
    keepSteadyFields_();
}

template <int C>
std::uint64_t A2FastModel<C>::stateTag_() const noexcept
{
    // The shape, the block size and the kernels that computed the frames.
    std::uint64_t tag = 0xa2fa57ull ^ ((std::uint64_t) C << 56);
    const auto mix = [&tag](std::uint64_t value) { tag = (tag ^ value) * 1099511628211ull; };
    mix((std::uint64_t) prewarm_samples);
    mix((std::uint64_t) max_buffer_size);
    mix((std::uint64_t) reinterpret_cast<std::uintptr_t>(&kernels::active()));
    return tag;
}

template <int C>
bool A2FastModel<C>::ExportPrewarmedState(PrewarmedState& state) const
{
    state.tag = stateTag_();
    state.words.clear();
    state.words.reserve((size_t) (kNumLayers + 1) * C + 3);
    const auto put = [&state](const std::array<float, C>& frame)
    {
        for (float v : frame)
            state.words.push_back(bitsOf(v));
    };
    for (const Layer& layer : layers)
        put(layer.ring.settled);
    put(head.settled);
    state.words.push_back((std::uint32_t) settled_steady_count);
    state.words.push_back(settled_steady_input);
    state.words.push_back(bitsOf(settled_steady_output));
    return true;
}

template <int C>
bool A2FastModel<C>::ImportPrewarmedState(const PrewarmedState& state)
{
    if (state.tag != stateTag_() || state.words.size() != (size_t) (kNumLayers + 1) * C + 3)
        return false;
    size_t at = 0;
    const auto take = [&state, &at](std::array<float, C>& frame)
    {
        for (float& v : frame)
            std::memcpy(&v, &state.words[at++], sizeof v);
    };
    for (Layer& layer : layers)
        take(layer.ring.settled);
    take(head.settled);
    settled_steady_count = (int) state.words[at++];
    settled_steady_input = state.words[at++];
    std::memcpy(&settled_steady_output, &state.words[at], sizeof settled_steady_output);
    RestorePrewarmedState();
    return true;
}

// The members defined here, for both channel counts (the class itself is
// instantiated with the processing code).
#define REZAZU_A2_HISTORY_MEMBERS(C)                                                                                   \
    template void A2FastModel<C>::prepareRing_(Ring&, int, int, std::size_t&);                                         \
    template void A2FastModel<C>::layOut_(int);                                                                        \
    template void A2FastModel<C>::bindStorage_(float*) noexcept;                                                       \
    template void A2FastModel<C>::SetMaxBufferSize(int);                                                               \
    template bool A2FastModel<C>::SetExternalHistory(bool);                                                            \
    template std::size_t A2FastModel<C>::GetExternalHistoryFloats() const;                                             \
    template void A2FastModel<C>::BindExternalHistory(float*) noexcept;                                                \
    template void A2FastModel<C>::fillReach_(Ring&, int) noexcept;                                                     \
    template void A2FastModel<C>::captureRing_(Ring&, int) noexcept;                                                   \
    template void A2FastModel<C>::CapturePrewarmedState();                                                             \
    template void A2FastModel<C>::keepSteadyFields_() noexcept;                                                        \
    template void A2FastModel<C>::RestorePrewarmedState() noexcept;                                                    \
    template void A2FastModel<C>::settleOnSilence_(float&);                                                            \
    template void A2FastModel<C>::prewarm();                                                                           \
    template std::uint64_t A2FastModel<C>::stateTag_() const noexcept;                                                 \
    template bool A2FastModel<C>::ExportPrewarmedState(PrewarmedState&) const;                                         \
    template bool A2FastModel<C>::ImportPrewarmedState(const PrewarmedState&);

REZAZU_A2_HISTORY_MEMBERS(3)
REZAZU_A2_HISTORY_MEMBERS(8)
#undef REZAZU_A2_HISTORY_MEMBERS
} // namespace nam::wavenet::a2_fast
