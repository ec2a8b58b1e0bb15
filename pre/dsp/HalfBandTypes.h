#pragma once

// The plain value types of the PRE oversampler's half-band kernels, free of
// the framework so that the kernels can be compiled for other instruction sets
// on their own.

#include <array>

namespace rezazu::pre
{
/** At most three cascaded 2x stages (8x). */
inline constexpr int halfBandMaxStages = 3;

/** All-pass sections per 2x stage at its fixed padded count: the larger of
    the direct and the delayed path of the maximum-quality half-band designs
    (stage 0 works at the host rate). The shorter path is padded with identity
    sections (coefficient 1 on a zero state passes its input exactly). */
inline constexpr std::array<int, halfBandMaxStages> halfBandUpSections{4, 3, 2};
inline constexpr std::array<int, halfBandMaxStages> halfBandDownSections{3, 2, 2};
inline constexpr int halfBandMaxSections = 4;

/** The two polyphase paths of a 2x stage: the direct path makes (up) or
    takes (down) the even samples of the higher rate, the delayed path the odd
    ones. */
inline constexpr int halfBandPaths = 2;

/** Coefficients of a whole oversampler: the first-order all-pass coefficient
    of every section of both paths of every stage, for up- and down-sampling,
    and the integer-latency all-pass that rounds the round trip's latency up to
    a whole number of host samples. */
struct HalfBandDesign
{
    int stages = 1; ///< 1, 2 or 3 (factor 2, 4 or 8)
    float up[halfBandMaxStages][halfBandMaxSections][halfBandPaths]{};
    float down[halfBandMaxStages][halfBandMaxSections][halfBandPaths]{};
    bool latencyAllPass = false; ///< the fractional delay is running
    float latencyAllPassCoefficient = 0.0f;
};

/** The memory of one channel: every section's state, each stage's delayed
    path output of the previous down-sampled sample, and the integer-latency
    all-pass's previous input and output. Zero after a reset. */
struct HalfBandChannelState
{
    float up[halfBandMaxStages][halfBandMaxSections][halfBandPaths]{};
    float down[halfBandMaxStages][halfBandMaxSections][halfBandPaths]{};
    float downDelay[halfBandMaxStages]{};
    float latencyInput = 0.0f;
    float latencyOutput = 0.0f;
};

/** One direction of the oversampler over one group of up to four channels:
    `states` and both channel pointer arrays hold `numChannels` entries. Up:
    `numSamples` host-rate samples in, numSamples x factor out. Down:
    numSamples x factor in, `numSamples` host-rate samples out. */
using HalfBandKernel = void (*)(const HalfBandDesign& design, HalfBandChannelState* const* states,
                                const float* const* in, float* const* out, int numChannels, int numSamples) noexcept;

/** Up- and down-sampling kernels of one build. */
struct HalfBandKernels
{
    HalfBandKernel up;
    HalfBandKernel down;
};

const HalfBandKernels& portableHalfBandKernels() noexcept;
const HalfBandKernels& avx2HalfBandKernels() noexcept;

/** At most this many channels go through a kernel call together. */
inline constexpr int halfBandMaxChannels = 4;
} // namespace rezazu::pre
