#pragma once

// The PRE oversampler's half-band kernels: included once by
// HalfBandKernel.cpp (portable) and once by HalfBandKernel_avx2.cpp (compiled
// for AVX2+FMA), each inside its own namespace. The chosen build is picked at
// run time by PreOversampler.
//
// Each 2x stage is a pair of cascades of first-order all-pass sections in the
// square of the delay (the polyphase half-band IIR): per low-rate sample every
// section computes out = a in + s, s = in - a out. The kernels keep both paths
// of every channel side by side in the lanes of one vector (lane = path x
// channel lanes + channel), so one vector operation moves one section of both
// paths of up to two (4 lanes) or four (8 lanes) channels. All stages run in
// one pass over the block: each host sample goes up through every stage (or
// each group of oversampled samples down through every stage) before the next,
// so the stages' chains overlap in the processor instead of running one after
// the other through memory. Per sample and section the arithmetic is exactly
// that of the single-stage form, in the same order.

#include "pre/dsp/HalfBandTypes.h"

#ifdef REZAZU_HALF_BAND_KERNEL_NAMESPACE
namespace rezazu::pre::REZAZU_HALF_BAND_KERNEL_NAMESPACE
{
using Lanes4 = float __attribute__((vector_size(16)));
#if REZAZU_HALF_BAND_KERNEL_WIDE
using Lanes8 = float __attribute__((vector_size(32)));
#endif

/** Lane shuffles of a vector of (path, channel) lanes with CL channel lanes:
    lanes 0..CL-1 hold the direct path, CL..2CL-1 the delayed one. */
template <typename V>
struct PathLanes;

template <>
struct PathLanes<Lanes4>
{
    static constexpr int channels = 2;
    /** Both paths take the direct path's lanes. */
    static Lanes4 directToBoth(Lanes4 v) noexcept { return __builtin_shufflevector(v, v, 0, 1, 0, 1); }
    /** Both paths take the delayed path's lanes. */
    static Lanes4 delayedToBoth(Lanes4 v) noexcept { return __builtin_shufflevector(v, v, 2, 3, 2, 3); }
    /** The direct lanes of a, then the direct lanes of b. */
    static Lanes4 directOfBoth(Lanes4 a, Lanes4 b) noexcept { return __builtin_shufflevector(a, b, 0, 1, 4, 5); }
};

#if REZAZU_HALF_BAND_KERNEL_WIDE
template <>
struct PathLanes<Lanes8>
{
    static constexpr int channels = 4;
    static Lanes8 directToBoth(Lanes8 v) noexcept { return __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3); }
    static Lanes8 delayedToBoth(Lanes8 v) noexcept { return __builtin_shufflevector(v, v, 4, 5, 6, 7, 4, 5, 6, 7); }
    static Lanes8 directOfBoth(Lanes8 a, Lanes8 b) noexcept
    {
        return __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11);
    }
};
#endif

/** One 2x stage's cascade in one direction: K sections of both paths. */
template <typename V, int K>
struct Cascade
{
    V alpha[K];
    V state[K];

    /** Loads the coefficients and the states of NC channels; lanes of absent
        channels get coefficient 1 and state 0 (an exact pass-through). */
    template <int NC>
    void load(const float (&coefficients)[halfBandMaxSections][halfBandPaths], HalfBandChannelState* const* states,
              int stage, bool up) noexcept
    {
        constexpr int CL = PathLanes<V>::channels;
        for (int k = 0; k < K; ++k)
            for (int p = 0; p < halfBandPaths; ++p)
                for (int c = 0; c < CL; ++c)
                {
                    alpha[k][p * CL + c] = c < NC ? coefficients[k][p] : 1.0f;
                    state[k][p * CL + c] = c < NC ? (up ? states[c]->up : states[c]->down)[stage][k][p] : 0.0f;
                }
    }

    /** Stores the states back, each snapped to 0 when within +-1e-8 (the
        framework's half-band stages do the same after every block, against
        denormals). */
    template <int NC>
    void store(HalfBandChannelState* const* states, int stage, bool up) const noexcept
    {
        constexpr int CL = PathLanes<V>::channels;
        for (int k = 0; k < K; ++k)
            for (int p = 0; p < halfBandPaths; ++p)
                for (int c = 0; c < NC; ++c)
                {
                    const float s = state[k][p * CL + c];
                    (up ? states[c]->up : states[c]->down)[stage][k][p] = (s < -1.0e-8f || s > 1.0e-8f) ? s : 0.0f;
                }
    }

    /** One low-rate sample through every section. */
    V run(V in) noexcept
    {
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k)
        {
            const V out = alpha[k] * in + state[k];
            state[k] = in - alpha[k] * out;
            in = out;
        }
        return in;
    }
};

/** The cascades of S stages in one direction, sections counts per stage from
    `sections`. */
template <typename V, int S, bool Up>
struct StageSet
{
    static constexpr int count(int s) noexcept
    {
        return s < S ? (Up ? halfBandUpSections : halfBandDownSections)[(std::size_t) s] : 1;
    }
    Cascade<V, count(0)> c0;
    Cascade<V, count(1)> c1;
    Cascade<V, count(2)> c2;

    template <int s>
    auto& at() noexcept
    {
        if constexpr (s == 0)
            return c0;
        else if constexpr (s == 1)
            return c1;
        else
            return c2;
    }

    template <int NC>
    void load(const HalfBandDesign& design, HalfBandChannelState* const* states) noexcept
    {
        const auto& coefficients = Up ? design.up : design.down;
        c0.template load<NC>(coefficients[0], states, 0, Up);
        if constexpr (S > 1)
            c1.template load<NC>(coefficients[1], states, 1, Up);
        if constexpr (S > 2)
            c2.template load<NC>(coefficients[2], states, 2, Up);
    }

    template <int NC>
    void store(HalfBandChannelState* const* states) const noexcept
    {
        c0.template store<NC>(states, 0, Up);
        if constexpr (S > 1)
            c1.template store<NC>(states, 1, Up);
        if constexpr (S > 2)
            c2.template store<NC>(states, 2, Up);
    }
};

/** Up-sampling by 2^S of NC channels. */
template <typename V, int S, int NC>
struct UpPass
{
    static constexpr int CL = PathLanes<V>::channels;
    StageSet<V, S, true> stages;
    float* const* out;

    /** Stage s takes sample j of its low rate and makes samples 2j and 2j+1
        of its high rate, which go on up or into the output. */
    template <int s>
    void step(V x, int j) noexcept
    {
        const V y = stages.template at<s>().run(x);
        if constexpr (s + 1 == S)
        {
            for (int c = 0; c < NC; ++c)
            {
                out[c][2 * j] = y[c];
                out[c][2 * j + 1] = y[CL + c];
            }
        }
        else
        {
            step<s + 1>(PathLanes<V>::directToBoth(y), 2 * j);
            step<s + 1>(PathLanes<V>::delayedToBoth(y), 2 * j + 1);
        }
    }

    void run(const HalfBandDesign& design, HalfBandChannelState* const* states, const float* const* in,
             int numSamples) noexcept
    {
        stages.template load<NC>(design, states);
        for (int i = 0; i < numSamples; ++i)
        {
            V x{};
            for (int c = 0; c < NC; ++c)
            {
                x[c] = in[c][i];
                x[CL + c] = in[c][i];
            }
            step<0>(x, i);
        }
        stages.template store<NC>(states);
    }
};

/** Down-sampling by 2^S of NC channels, with the integer-latency all-pass at
    the host rate. */
template <typename V, int S, int NC>
struct DownPass
{
    static constexpr int CL = PathLanes<V>::channels;
    StageSet<V, S, false> stages;
    V delayed[halfBandMaxStages]; ///< each stage's previous delayed-path output, in the direct lanes
    const float* const* in;

    /** Stage s makes sample j of its low rate from samples 2j and 2j+1 of its
        high rate (read from the input at the top stage, made by stage s+1
        below it): the direct lanes of the result hold it. */
    template <int s>
    V step(int j) noexcept
    {
        V x{};
        if constexpr (s + 1 == S)
        {
            for (int c = 0; c < NC; ++c)
            {
                x[c] = in[c][2 * j];
                x[CL + c] = in[c][2 * j + 1];
            }
        }
        else
        {
            const V even = step<s + 1>(2 * j);
            const V odd = step<s + 1>(2 * j + 1);
            x = PathLanes<V>::directOfBoth(even, odd);
        }
        const V y = stages.template at<s>().run(x);
        const V result = (delayed[s] + y) * 0.5f;
        delayed[s] = PathLanes<V>::delayedToBoth(y);
        return result;
    }

    void run(const HalfBandDesign& design, HalfBandChannelState* const* states, float* const* out,
             int numSamples) noexcept
    {
        stages.template load<NC>(design, states);
        V latencyInput{}, latencyOutput{}, coefficient{};
        coefficient += design.latencyAllPassCoefficient;
        for (int s = 0; s < halfBandMaxStages; ++s)
        {
            delayed[s] = V{};
            for (int c = 0; c < NC; ++c)
                delayed[s][c] = states[c]->downDelay[s];
        }
        for (int c = 0; c < NC; ++c)
        {
            latencyInput[c] = states[c]->latencyInput;
            latencyOutput[c] = states[c]->latencyOutput;
        }

        if (design.latencyAllPass)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const V y = step<0>(i);
                // Thiran all-pass of a delay between 0.618 and 1.618 samples.
                latencyOutput = latencyInput + coefficient * (y - latencyOutput);
                latencyInput = y;
                for (int c = 0; c < NC; ++c)
                    out[c][i] = latencyOutput[c];
            }
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const V y = step<0>(i);
                for (int c = 0; c < NC; ++c)
                    out[c][i] = y[c];
            }
        }

        stages.template store<NC>(states);
        for (int c = 0; c < NC; ++c)
        {
            for (int s = 0; s < halfBandMaxStages; ++s)
                states[c]->downDelay[s] = delayed[s][c];
            states[c]->latencyInput = latencyInput[c];
            states[c]->latencyOutput = latencyOutput[c];
        }
    }
};

template <typename V, int S, int NC>
void upBlock(const HalfBandDesign& design, HalfBandChannelState* const* states, const float* const* in,
             float* const* out, int numSamples) noexcept
{
    UpPass<V, S, NC> pass{};
    pass.out = out;
    pass.run(design, states, in, numSamples);
}

template <typename V, int S, int NC>
void downBlock(const HalfBandDesign& design, HalfBandChannelState* const* states, const float* const* in,
               float* const* out, int numSamples) noexcept
{
    DownPass<V, S, NC> pass{};
    pass.in = in;
    pass.run(design, states, out, numSamples);
}

/** The kernel for a stage count and channel count: one or two channels on 4
    lanes; three or four on 8 in the wide build, in two runs of 4 lanes
    otherwise. */
template <bool Up, int S>
void blockForStages(const HalfBandDesign& design, HalfBandChannelState* const* states, const float* const* in,
                    float* const* out, int numChannels, int numSamples) noexcept
{
    auto run = [&]<typename V, int NC>()
    {
        if constexpr (Up)
            upBlock<V, S, NC>(design, states, in, out, numSamples);
        else
            downBlock<V, S, NC>(design, states, in, out, numSamples);
    };
    switch (numChannels)
    {
        case 1:
            run.template operator()<Lanes4, 1>();
            break;
        case 2:
            run.template operator()<Lanes4, 2>();
            break;
#if REZAZU_HALF_BAND_KERNEL_WIDE
        case 3:
            run.template operator()<Lanes8, 3>();
            break;
        case 4:
            run.template operator()<Lanes8, 4>();
            break;
#else
        case 3:
        case 4:
            blockForStages<Up, S>(design, states, in, out, 2, numSamples);
            blockForStages<Up, S>(design, states + 2, in + 2, out + 2, numChannels - 2, numSamples);
            break;
#endif
        default:
            break;
    }
}

// Flattened: every helper is inlined here, so this file's instruction set
// never leaks into an out-of-line copy of a shared inline function.
template <bool Up>
__attribute__((flatten)) void halfBandBlock(const HalfBandDesign& design, HalfBandChannelState* const* states,
                                            const float* const* in, float* const* out, int numChannels,
                                            int numSamples) noexcept
{
    switch (design.stages)
    {
        case 1:
            blockForStages<Up, 1>(design, states, in, out, numChannels, numSamples);
            break;
        case 2:
            blockForStages<Up, 2>(design, states, in, out, numChannels, numSamples);
            break;
        case 3:
            blockForStages<Up, 3>(design, states, in, out, numChannels, numSamples);
            break;
        default:
            break;
    }
}

inline constexpr HalfBandKernels halfBandKernels{&halfBandBlock<true>, &halfBandBlock<false>};
} // namespace rezazu::pre::REZAZU_HALF_BAND_KERNEL_NAMESPACE
#endif
