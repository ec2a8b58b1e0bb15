#pragma once

#include <cstddef>

namespace dsp::kernels
{
/** Dot product of two float runs of length n, accumulated in single
    precision with fused multiply-adds.

    The implementation is chosen once per process: AVX-512 or AVX2+FMA where
    the CPU and OS have it, NEON on arm64, a portable loop otherwise. Safe on any thread; touches
    nothing but its arguments.
*/
float dot(const float* a, const float* b, std::size_t n) noexcept;

/** Four dot products at once: out[j] = dot(a[j], b[j], n). Independent sums
    keep the vector units busy where one long sum would wait on each
    multiply-add. */
void dot4(const float* const* a, const float* const* b, std::size_t n, float* out) noexcept;

/** Four dot products with one shared second operand: out[j] = dot(a[j], b, n).
    Loads b once for all four (decimators with a single phase). */
void dot4Shared(const float* const* a, const float* b, std::size_t n, float* out) noexcept;

/** The portable loop, kept callable so tests can compare it with the
    vectorised one. */
float dotPortable(const float* a, const float* b, std::size_t n) noexcept;

/** A run of polyphase filter outputs over a double-mapped ring, one exact
    filter row per phase.

    Output i has a phase p_i and a window start s_i (in input samples); it is
    the dot product of the stride samples from ring index (s_i & mask) on
    (the double mapping keeps them contiguous) with row p_i of the filter.
    Between outputs the phase grows by phaseStep and the start by startStep;
    a phase reaching phases wraps back and moves the start one sample on.

    With shifted tables (decimators), outputs are taken in groups of four
    that read one shared window: output i sits in slot j = (slot + i) mod 4
    of its group, uses row p_i of table j, whose rows hold the filter row
    moved right by shifts[j * phases + p_i] taps, and reads its window from
    s_i minus that shift, which is the start of the group's first output.

    The caller makes sure that every window of the run lies in written input. */
struct PolyphaseRun
{
    const float* ring = nullptr;   // 2 x capacity samples
    std::size_t mask = 0;          // capacity - 1
    const float* filter = nullptr; // rows of stride coefficients, 32-byte aligned
    std::size_t stride = 8;        // row length, a multiple of 8
    long start = 0;                // window start of the first output
    long phase = 0;                // phase of the first output
    long phaseStep = 0;            // numerator mod denominator
    long phases = 1;               // denominator
    long startStep = 0;            // numerator / denominator
    // Shifted tables: four tables of phases rows of stride coefficients one
    // after another, or null.
    const int* shifts = nullptr; // 4 x phases shifts, slot 0 all zero
    unsigned slot = 0;           // slot of the first output
};

/** Writes count outputs of a run to out. Every output is summed in the same
    order whatever its place in the run (eight lanes of fused multiply-adds
    along the row, then the lanes pairwise; the row and window follow from
    the output's phase and slot alone), so a stream gives the same samples
    however it is split into calls. Chosen once per process like
    dot(). */
void polyphase(const PolyphaseRun& run, float* out, std::size_t count) noexcept;

/** The portable form of polyphase(), for tests. */
void polyphasePortable(const PolyphaseRun& run, float* out, std::size_t count) noexcept;

/** One implementation of the kernels above. */
struct KernelSet
{
    const char* name;
    float (*dot)(const float* a, const float* b, std::size_t n) noexcept;
    void (*dot4)(const float* const* a, const float* const* b, std::size_t n, float* out) noexcept;
    void (*dot4Shared)(const float* const* a, const float* b, std::size_t n, float* out) noexcept;
    void (*polyphase)(const PolyphaseRun& run, float* out, std::size_t count) noexcept;
};

/** The portable loops; run everywhere. */
const KernelSet& portableKernels() noexcept;

/** AVX2+FMA loops; null when not compiled in. Only for processors where
    nam::simd::hasAvx2Fma(). */
const KernelSet* avx2Kernels() noexcept;

/** AVX-512 loops; null when not compiled in. Only for processors where
    nam::simd::hasAvx512(). */
const KernelSet* avx512Kernels() noexcept;

/** The AVX-512 source compiled against a portable emulation of the
    intrinsics; defined only in the test programs that build it. */
const KernelSet* avx512KernelsEmulated() noexcept;

/** The set the functions above use: chosen once per process (AVX-512, else
    AVX2+FMA, else portable) unless forceKernels() says otherwise. */
const KernelSet& activeKernels() noexcept;

/** Test switch: a set makes the functions above use it, null restores the
    automatic choice. Call it only while no converter is running. */
void forceKernels(const KernelSet* set) noexcept;

/** True when dot() uses a vector loop (AVX2 or AVX-512) on this machine. */
bool usesAvx2() noexcept;
} // namespace dsp::kernels
