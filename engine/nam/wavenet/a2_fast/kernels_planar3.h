#pragma once

// The 3-channel layer and head kernels, written once over a vector type of W
// lanes (8 for AVX2, 16 for AVX-512) and included by the sources that compile
// them for one instruction set (each brings its own traits V, see below).
//
// A 3-channel frame fills a vector only partly, so these kernels work on W
// frames at a time, channel-planar: the W frames of one tap window (3 W
// interleaved floats, three vectors) are taken apart into one vector per
// channel with two blends and one permute each, the convolution is nine
// fused multiply-adds with broadcast weights, and the results are put back
// into the interleaved layout of the residual and head sum the same way.
// Every lane does useful work.
//
// V provides: type F; int W; load, store, zero, set1, add, mul, max,
// fma(a, b, c) = a b + c; blend<from1, from2>(y0, y1, y2) taking lane l from
// y1 when bit l of from1 is set, from y2 when bit l of from2 is set, else
// from y0; permute(v, idx) with lane l = v[idx[l]] for a table of W ints.

#include <cstring>

#include "nam/wavenet/a2_fast/kernels.h"

namespace nam::wavenet::a2_fast::kernels::planar3
{
/** Blend masks and permutes between three interleaved vectors (W frames of
    3 channels) and three channel vectors (lane f = frame f). */
template <int W>
struct Layout
{
    static constexpr int inverse3 = W == 8 ? 3 : 11; // 3 x inverse3 = 1 mod W

    /** The frame whose channel c sits in lane l of its interleaved vector. */
    static constexpr int frameAt(int l, int c) { return (((l - c) % W + W) * inverse3) % W; }

    // Taking apart: channel c = permute(blend<from1[c], from2[c]>(y0, y1, y2), gather[c]).
    static constexpr unsigned fromVector(int c, int which)
    {
        unsigned mask = 0;
        for (int l = 0; l < W; ++l)
            if ((3 * frameAt(l, c) + c) / W == which)
                mask |= 1u << l;
        return mask;
    }

    // Channel vectors hold their frames in the order the blends leave
    // channel 0 in: lane m holds frame order[m] = m / 3 mod W, so channel 0
    // needs no permute and channels 1 and 2 a rotation by one or two lanes.
    struct Tables
    {
        int gather[3][W];  // channel c: lane m from lane gather[c][m] of the blend
        int scatter[3][W]; // back: lane l of the interleaved vector from lane scatter[c][l]
        int order[W];      // lane m holds frame order[m]
        int unorder[W];    // frame f sits in lane unorder[f]
    };

    static constexpr Tables tables()
    {
        Tables t{};
        for (int l = 0; l < W; ++l)
        {
            for (int c = 0; c < 3; ++c)
            {
                t.gather[c][l] = (l + c) % W;
                t.scatter[c][l] = (l - c + W) % W;
            }
            t.order[l] = (l * inverse3) % W;
            t.unorder[l] = (3 * l) % W;
        }
        return t;
    }

    // Putting together: vector v = blend<to1[v], to2[v]>(q0, q1, q2) where
    // q_c = permute(channel c, scatter[c]).
    static constexpr unsigned toChannel(int v, int c)
    {
        unsigned mask = 0;
        for (int l = 0; l < W; ++l)
            if ((W * v + l) % 3 == c)
                mask |= 1u << l;
        return mask;
    }
};

template <class V>
struct Ops
{
    using F = typename V::F;
    static constexpr int W = V::W;
    using L = Layout<W>;
    alignas(64) static constexpr typename L::Tables t = L::tables();

    /** Channel c of W interleaved frames, in lane order (Tables). */
    template <int c>
    static inline F channel(F y0, F y1, F y2) noexcept
    {
        const F blended = V::template blend<L::fromVector(c, 1), L::fromVector(c, 2)>(y0, y1, y2);
        if constexpr (c == 0)
            return blended;
        else
            return V::permute(blended, t.gather[c]);
    }

    /** Interleaves three channel vectors (lane order) into out[0..2]. */
    static inline void interleave(F p0, F p1, F p2, F* out) noexcept
    {
        const F q0 = p0;
        const F q1 = V::permute(p1, t.scatter[1]);
        const F q2 = V::permute(p2, t.scatter[2]);
        out[0] = V::template blend<L::toChannel(0, 1), L::toChannel(0, 2)>(q0, q1, q2);
        out[1] = V::template blend<L::toChannel(1, 1), L::toChannel(1, 2)>(q0, q1, q2);
        out[2] = V::template blend<L::toChannel(2, 1), L::toChannel(2, 2)>(q0, q1, q2);
    }

    /** W interleaved frames from `from` plus three channel vectors, to `to`
        (which may be `from`). */
    static inline void addInterleaved(const float* from, float* to, F p0, F p1, F p2) noexcept
    {
        F y[3];
        interleave(p0, p1, p2, y);
        for (int v = 0; v < 3; ++v)
            V::store(to + v * W, V::add(V::load(from + v * W), y[v]));
    }

    /** One layer over G x W frames from frame i: each broadcast weight
        serves G vectors. */
    template <int K, int G>
    static inline void group(const LayerArgs& a, int i) noexcept
    {
        F z[G][3];
        for (int g = 0; g < G; ++g)
            z[g][0] = z[g][1] = z[g][2] = V::zero();
        for (int k = 0; k < K; ++k)
        {
            F x[G][3];
            for (int g = 0; g < G; ++g)
            {
                const float* from = a.taps[k] + (i + g * W) * 3;
                const F y0 = V::load(from), y1 = V::load(from + W), y2 = V::load(from + 2 * W);
                x[g][0] = channel<0>(y0, y1, y2);
                x[g][1] = channel<1>(y0, y1, y2);
                x[g][2] = channel<2>(y0, y1, y2);
            }
            const float* w = a.conv_weights + k * 9; // input column j, output o: w[j * 3 + o]
            for (int j = 0; j < 3; ++j)
                for (int o = 0; o < 3; ++o)
                {
                    const F weight = V::set1(w[j * 3 + o]);
                    for (int g = 0; g < G; ++g)
                        z[g][o] = V::fma(weight, x[g][j], z[g][o]);
                }
        }
        for (int g = 0; g < G; ++g)
            finish(a, i + g * W, z[g]);
    }

    /** Bias, mixin, LeakyReLU, head sum and residual update of W frames
        whose convolution sums (one vector per output channel) are in z. */
    static inline void finish(const LayerArgs& a, int i, const F (&z)[3]) noexcept
    {
        const F u = V::permute(V::load(a.condition + i), t.order);
        const F slope = V::set1(0.01f);
        F act[3];
        for (int o = 0; o < 3; ++o)
        {
            const F p = V::fma(V::set1(a.mixin[o]), u, V::add(z[o], V::set1(a.conv_bias[o])));
            act[o] = V::max(V::mul(p, slope), p); // p below 0 scaled; a NaN p stays NaN
        }
        addInterleaved(a.head_sum + i * 3, a.head_sum + i * 3, act[0], act[1], act[2]);

        const float* m = a.layer1x1_weights; // input column j, output o: m[j * 3 + o]
        F update[3];
        for (int o = 0; o < 3; ++o)
        {
            F sum = V::fma(V::set1(m[o]), act[0], V::set1(a.layer1x1_bias[o]));
            sum = V::fma(V::set1(m[3 + o]), act[1], sum);
            update[o] = V::fma(V::set1(m[6 + o]), act[2], sum);
        }
        addInterleaved(a.residual + i * 3, a.next + i * 3, update[0], update[1], update[2]);
    }

    /** The last count (< W) frames from frame i: copied to full local
        groups, run as one, the count frames copied back. */
    template <int K>
    static void tail(const LayerArgs& a, int i, int count) noexcept
    {
        alignas(64) float windows[K][3 * W + 8] = {};
        alignas(64) float condition[W + 8] = {};
        alignas(64) float residual[3 * W + 8] = {};
        alignas(64) float headSum[3 * W + 8] = {};
        const float* taps[K];
        const size_t bytes = sizeof(float) * 3 * (size_t) count;
        for (int k = 0; k < K; ++k)
        {
            std::memcpy(windows[k], a.taps[k] + i * 3, bytes);
            taps[k] = windows[k];
        }
        std::memcpy(condition, a.condition + i, sizeof(float) * (size_t) count);
        std::memcpy(residual, a.residual + i * 3, bytes);
        std::memcpy(headSum, a.head_sum + i * 3, bytes);

        LayerArgs local = a;
        local.taps = taps;
        local.condition = condition;
        local.residual = residual;
        local.next = residual;
        local.head_sum = headSum;
        group<K, 1>(local, 0);

        std::memcpy(a.next + i * 3, residual, bytes);
        std::memcpy(a.head_sum + i * 3, headSum, bytes);
    }

    template <int K>
    static void layerK(const LayerArgs& a) noexcept
    {
        int i = 0;
        for (; i + 2 * W <= a.n; i += 2 * W)
            group<K, 2>(a, i);
        for (; i + W <= a.n; i += W)
            group<K, 1>(a, i);
        if (i < a.n)
            tail<K>(a, i, a.n - i);
    }

    static void layer(const LayerArgs& a) noexcept
    {
        if (a.kernel_size == 15)
            layerK<15>(a);
        else
            layerK<6>(a);
    }

    /** The head over W interleaved frames per round: per tap, three
        multiply-adds with the tap's weights laid out like the frames; the
        three channels of each frame are summed once at the end. The last
        frames (fewer than W) go through the same vector code on zero-padded
        copies, so a frame's output never depends on its place in a block. */
    static void head(const HeadArgs& a) noexcept
    {
        alignas(64) float weights[16 * 3 + W] = {};
        std::memcpy(weights, a.head_weights, sizeof(float) * 16 * 3);
        alignas(64) int pattern[3][W];
        for (int v = 0; v < 3; ++v)
            for (int l = 0; l < W; ++l)
                pattern[v][l] = (W * v + l) % 3;
        F laid[16][3];
        for (int k = 0; k < 16; ++k)
            for (int v = 0; v < 3; ++v)
                laid[k][v] = V::permute(V::load(weights + 3 * k), pattern[v]);

        const F bias = V::set1(a.head_bias);
        const F scale = V::set1(a.head_scale);
        const auto round = [&](const float* const* taps, int i, float* out) noexcept
        {
            F acc0 = V::zero(), acc1 = V::zero(), acc2 = V::zero();
            for (int k = 0; k < 16; ++k)
            {
                const float* h = taps[k] + i * 3;
                acc0 = V::fma(laid[k][0], V::load(h), acc0);
                acc1 = V::fma(laid[k][1], V::load(h + W), acc1);
                acc2 = V::fma(laid[k][2], V::load(h + 2 * W), acc2);
            }
            F sum = V::add(V::add(channel<0>(acc0, acc1, acc2), channel<1>(acc0, acc1, acc2)),
                           channel<2>(acc0, acc1, acc2));
            sum = V::permute(sum, t.unorder);
            V::store(out, V::mul(scale, V::add(bias, sum)));
        };

        int i = 0;
        for (; i + W <= a.n; i += W)
            round(a.taps, i, a.out + i);
        if (i < a.n)
        {
            const int count = a.n - i;
            alignas(64) float windows[16][3 * W + 8] = {};
            alignas(64) float out[W + 8] = {};
            const float* taps[16];
            for (int k = 0; k < 16; ++k)
            {
                std::memcpy(windows[k], a.taps[k] + i * 3, sizeof(float) * 3 * (size_t) count);
                taps[k] = windows[k];
            }
            round(taps, 0, out);
            std::memcpy(a.out + i, out, sizeof(float) * (size_t) count);
        }
    }
};
} // namespace nam::wavenet::a2_fast::kernels::planar3
