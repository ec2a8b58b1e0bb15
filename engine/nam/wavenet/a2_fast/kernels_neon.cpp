// NEON kernels for arm64: the 8-channel layer and head with two 128-bit
// vectors per frame, eight frames per block (16 accumulators). The 3-channel
// model uses the portable kernels, which the compiler vectorises well enough
// for its small share of the work.

#include "nam/wavenet/a2_fast/kernels.h"

#if defined(__aarch64__)

#include <arm_neon.h>

namespace nam::wavenet::a2_fast::kernels
{
namespace
{
// Adds one frame's bias, conditioning and activation to its convolution sums, with channels 0 to 3
// in lo and 4 to 7 in hi, then feeds the result to the head sum and the 1x1 layer.
inline void finish8(const LayerArgs& a, int i, float32x4_t lo, float32x4_t hi)
{
    const float u = a.condition[i];
    lo = vfmaq_n_f32(vaddq_f32(lo, vld1q_f32(a.conv_bias)), vld1q_f32(a.mixin), u);
    hi = vfmaq_n_f32(vaddq_f32(hi, vld1q_f32(a.conv_bias + 4)), vld1q_f32(a.mixin + 4), u);
    // The larger of 0.01x and x is LeakyReLU without a branch: x = -2 gives max(-0.02, -2) =
    // -0.02, and x = 3 gives max(0.03, 3) = 3.
    lo = vmaxq_f32(vmulq_n_f32(lo, 0.01f), lo);
    hi = vmaxq_f32(vmulq_n_f32(hi, 0.01f), hi);

    float* hs = a.head_sum + i * 8;
    vst1q_f32(hs, vaddq_f32(vld1q_f32(hs), lo));
    vst1q_f32(hs + 4, vaddq_f32(vld1q_f32(hs + 4), hi));

    float act[8];
    vst1q_f32(act, lo);
    vst1q_f32(act + 4, hi);
    float* r = a.residual + i * 8;
    float32x4_t rlo = vaddq_f32(vld1q_f32(r), vld1q_f32(a.layer1x1_bias));
    float32x4_t rhi = vaddq_f32(vld1q_f32(r + 4), vld1q_f32(a.layer1x1_bias + 4));
    // The 1x1 weights are stored by input column, so act[j] scales the eight outputs starting at j
    // * 8; that is why the activations were stored as plain floats first.
    for (int j = 0; j < 8; ++j)
    {
        rlo = vfmaq_n_f32(rlo, vld1q_f32(a.layer1x1_weights + j * 8), act[j]);
        rhi = vfmaq_n_f32(rhi, vld1q_f32(a.layer1x1_weights + j * 8 + 4), act[j]);
    }
    vst1q_f32(r, rlo);
    vst1q_f32(r + 4, rhi);
}

template <int K>
void layer8K(const LayerArgs& a)
{
    int i = 0;
    // With n = 20 this loop takes frames 0 to 15 in two blocks and leaves 16 to 19 to the
    // single-frame loop.
    for (; i + 8 <= a.n; i += 8)
    {
        float32x4_t lo[8], hi[8];
        for (int f = 0; f < 8; ++f)
            lo[f] = hi[f] = vdupq_n_f32(0.0f);
        for (int k = 0; k < K; ++k)
        {
            const float* x = a.taps[k] + i * 8;
            // Tap k owns 64 weights, and input j's weight for output o is at k * 64 + j * 8 + o.
            // Each column is loaded once and serves all eight frames.
            const float* w = a.conv_weights + k * 64;
            for (int j = 0; j < 8; ++j)
            {
                const float32x4_t wlo = vld1q_f32(w + j * 8);
                const float32x4_t whi = vld1q_f32(w + j * 8 + 4);
                for (int f = 0; f < 8; ++f)
                {
                    lo[f] = vfmaq_n_f32(lo[f], wlo, x[f * 8 + j]);
                    hi[f] = vfmaq_n_f32(hi[f], whi, x[f * 8 + j]);
                }
            }
        }
        for (int f = 0; f < 8; ++f)
            finish8(a, i + f, lo[f], hi[f]);
    }
    // Leftover frames accumulate in the same k, then j order as the blocks, so a frame's rounding
    // does not depend on which loop handles it.
    for (; i < a.n; ++i)
    {
        float32x4_t lo = vdupq_n_f32(0.0f), hi = vdupq_n_f32(0.0f);
        for (int k = 0; k < K; ++k)
            for (int j = 0; j < 8; ++j)
            {
                const float xj = a.taps[k][i * 8 + j];
                lo = vfmaq_n_f32(lo, vld1q_f32(a.conv_weights + k * 64 + j * 8), xj);
                hi = vfmaq_n_f32(hi, vld1q_f32(a.conv_weights + k * 64 + j * 8 + 4), xj);
            }
        finish8(a, i, lo, hi);
    }
}

void layer8(const LayerArgs& a)
{
    // Any size other than 15 runs as 6 taps, so the caller must pass only these two.
    if (a.kernel_size == 15)
        layer8K<15>(a);
    else
        layer8K<6>(a);
}

void head8(const HeadArgs& a)
{
    for (int i = 0; i < a.n; ++i)
    {
        float32x4_t acc = vdupq_n_f32(0.0f);
        for (int k = 0; k < 16; ++k)
        {
            // Both channel halves share one accumulator: lane l gathers channels l and l + 4 over
            // all 16 taps, and the lanes are summed once per frame.
            acc = vfmaq_f32(acc, vld1q_f32(a.head_weights + k * 8), vld1q_f32(a.taps[k] + i * 8));
            acc = vfmaq_f32(acc, vld1q_f32(a.head_weights + k * 8 + 4), vld1q_f32(a.taps[k] + i * 8 + 4));
        }
        a.out[i] = a.head_scale * (a.head_bias + vaddvq_f32(acc));
    }
}

const Table& makeTable()
{
    static const Table table {"neon", 128, false, portable().layer3, layer8, portable().head3, head8};
    return table;
}
} // namespace

const Table* neon()
{
    return &makeTable();
}
} // namespace nam::wavenet::a2_fast::kernels

#else

namespace nam::wavenet::a2_fast::kernels
{
// The null result makes the automatic choice fall through to the portable table.
const Table* neon()
{
    return nullptr;
}
} // namespace nam::wavenet::a2_fast::kernels

#endif
