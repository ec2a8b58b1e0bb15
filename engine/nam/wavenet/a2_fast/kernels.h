#pragma once

namespace nam::wavenet::a2_fast::kernels
{
/** One layer of a block: dilated convolution, bias, input mixin, LeakyReLU,
    head-sum accumulation and the residual 1x1 update, fused.

    All frame data are interleaved: frame i of a C-channel signal is C
    contiguous floats. Weights are in the model's streaming layout (see
    A2FastModel). Weight and scratch arrays carry at least 8 floats of
    padding after their last value, which the kernels may read but whose
    contributions they discard. */
struct LayerArgs
{
    const float* const* taps; // kernel_size pointers: frame 0 of each tap's window, n frames each
    int kernel_size;          // 6 or 15
    const float* conv_weights;
    const float* conv_bias;
    const float* mixin;
    const float* layer1x1_weights;
    const float* layer1x1_bias;
    const float* condition; // n input samples
    float* residual;        // n frames, the layer's input x (updated in place by kernels without next_input)
    float* head_sum;        // n frames, accumulated
    int n;
    float* next;            // n frames: x + the 1x1 update, the next layer's input (may be residual)
};

/** The 16-tap head over the head-sum history. */
struct HeadArgs
{
    const float* const* taps; // 16 pointers: frame 0 of each tap's window
    const float* head_weights; // tap by tap, C contiguous
    float head_bias;
    float head_scale;
    float* out; // n samples
    int n;
};

/** One set of kernels for both channel counts. */
struct Table
{
    const char* name;
    int vector_bits; // the width of its multiply-adds
    bool next_input; // writes the next layer's input to LayerArgs::next (else in place into residual)
    void (*layer3)(const LayerArgs&);
    void (*layer8)(const LayerArgs&);
    void (*head3)(const HeadArgs&);
    void (*head8)(const HeadArgs&);
};

/** Plain C++ kernels; run everywhere. */
const Table& portable();

/** AVX2+FMA kernels; null when not compiled in. Only call them when
    nam::simd::hasAvx2Fma(). */
const Table* avx2();

/** AVX-512 kernels; null when not compiled in. Only call them when
    nam::simd::hasAvx512(). */
const Table* avx512();

/** The AVX-512 kernel source compiled a second time against a portable
    emulation of the intrinsics: runs on any processor, slowly. Defined only
    in the test programs that build it (for checking the AVX-512 kernels on
    machines without AVX-512). */
const Table* avx512Emulated();

/** NEON kernels on arm64; null elsewhere. */
const Table* neon();

/** The kernels chosen for this processor (decided once, on first use):
    AVX-512, else AVX2+FMA, else NEON, else portable; unless force() says
    otherwise. */
const Table& active() noexcept;

/** Test and diagnosis switch: a table makes active() return it from now on,
    null restores the automatic choice. The caller makes sure the processor
    can run the table. Call it only while no model is processing. */
void force(const Table* table) noexcept;
} // namespace nam::wavenet::a2_fast::kernels
