// Compiled with -mavx2 -mfma; entered only after the run-time CPU check in
// ResamplerKernels.cpp.
#include "host/ResamplerKernels.h"
#include "host/PolyphaseCursor.h"

#include <cmath>
#include <cstddef>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>

namespace dsp::kernels
{
namespace
{
// Works in shrinking steps: 32 floats per round, then 8, then at most one group of 4, then single
// elements. With n = 45 the first loop takes 32, the second 8, the SSE step 4 and the scalar loop
// the last one. All loads are unaligned, so a and b may start anywhere; n = 0 returns 0.
float dotAvx2(const float* a, const float* b, std::size_t n) noexcept
{
    // Four independent accumulators hide the FMA latency of long filters.
    __m256 acc0 = _mm256_setzero_ps();
    __m256 acc1 = _mm256_setzero_ps();
    __m256 acc2 = _mm256_setzero_ps();
    __m256 acc3 = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
    {
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), acc0);
        acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8), acc1);
        acc2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 16), _mm256_loadu_ps(b + i + 16), acc2);
        acc3 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 24), _mm256_loadu_ps(b + i + 24), acc3);
    }
    // At most three groups of eight are left here, so they can queue up on one accumulator.
    for (; i + 8 <= n; i += 8)
        acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), acc1);
    // Merges the four partial sums pairwise before the register is split into halves.
    acc0 = _mm256_add_ps(acc0, acc2);
    acc1 = _mm256_add_ps(acc1, acc3);
    acc0 = _mm256_add_ps(acc0, acc1);
    __m128 acc = _mm_add_ps(_mm256_castps256_ps128(acc0), _mm256_extractf128_ps(acc0, 1));
    // At most seven elements remain, so a test is enough where the steps above need loops.
    if (i + 4 <= n)
    {
        acc = _mm_fmadd_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i), acc);
        i += 4;
    }
    // Folds lanes 2 and 3 onto 0 and 1, then lane 1 onto lane 0, which leaves the total in the
    // lowest lane.
    acc = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
    acc = _mm_add_ss(acc, _mm_shuffle_ps(acc, acc, 0x55));
    float sum = _mm_cvtss_f32(acc);
    // std::fma rounds once per step, as the vector multiply-adds do.
    for (; i < n; ++i)
        sum = std::fma(a[i], b[i], sum);
    return sum;
}

// Keeps one accumulator per product, so the four sums do not wait on each other. The lanes are
// added in another order than in dotAvx2, so the last bits of the results can differ from it.
void dot4Avx2(const float* const* a, const float* const* b, std::size_t n, float* out) noexcept
{
    __m256 acc0 = _mm256_setzero_ps();
    __m256 acc1 = _mm256_setzero_ps();
    __m256 acc2 = _mm256_setzero_ps();
    __m256 acc3 = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(a[0] + i), _mm256_loadu_ps(b[0] + i), acc0);
        acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(a[1] + i), _mm256_loadu_ps(b[1] + i), acc1);
        acc2 = _mm256_fmadd_ps(_mm256_loadu_ps(a[2] + i), _mm256_loadu_ps(b[2] + i), acc2);
        acc3 = _mm256_fmadd_ps(_mm256_loadu_ps(a[3] + i), _mm256_loadu_ps(b[3] + i), acc3);
    }
    // Horizontal sums of all four at once: lane j of the result is sum j.
    const __m256 h01 = _mm256_hadd_ps(acc0, acc1);
    const __m256 h23 = _mm256_hadd_ps(acc2, acc3);
    // hadd works inside each 128-bit half. After the second round lane j of the low half holds
    // lanes 0 to 3 of accumulator j, and the high half holds lanes 4 to 7, so adding the halves
    // completes each sum.
    const __m256 h = _mm256_hadd_ps(h01, h23);
    const __m128 sums = _mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1));
    // Stored before the tail loop, which goes on accumulating in out. For that reason out must not
    // overlap the inputs; with n below 8 this write supplies the starting zeros.
    _mm_storeu_ps(out, sums);
    for (; i < n; ++i)
        for (int j = 0; j < 4; ++j)
            out[j] = std::fma(a[j][i], b[j][i], out[j]);
}

// Sums in the same order as dot4Avx2, so it gives the same results as passing b four times there.
void dot4SharedAvx2(const float* const* a, const float* b, std::size_t n, float* out) noexcept
{
    const float* a0 = a[0];
    const float* a1 = a[1];
    const float* a2 = a[2];
    const float* a3 = a[3];
    __m256 acc0 = _mm256_setzero_ps();
    __m256 acc1 = _mm256_setzero_ps();
    __m256 acc2 = _mm256_setzero_ps();
    __m256 acc3 = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 c = _mm256_loadu_ps(b + i);
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(a0 + i), c, acc0);
        acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(a1 + i), c, acc1);
        acc2 = _mm256_fmadd_ps(_mm256_loadu_ps(a2 + i), c, acc2);
        acc3 = _mm256_fmadd_ps(_mm256_loadu_ps(a3 + i), c, acc3);
    }
    const __m256 h = _mm256_hadd_ps(_mm256_hadd_ps(acc0, acc1), _mm256_hadd_ps(acc2, acc3));
    _mm_storeu_ps(out, _mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1)));
    for (; i < n; ++i)
        for (int j = 0; j < 4; ++j)
            out[j] = std::fma(a[j][i], b[i], out[j]);
}

// The lanes of one accumulator, pairwise: ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)).
inline float reduce1(__m256 a) noexcept
{
    // The first hadd leaves l0 + l1 and l2 + l3 in the low half, the second their sum in lane 0.
    // The high half does the same for l4 to l7, and the last addition joins the two.
    __m256 h = _mm256_hadd_ps(a, a);
    h = _mm256_hadd_ps(h, h);
    return _mm_cvtss_f32(_mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1)));
}

// Four accumulators reduced like reduce1, lane j of the result from a[j].
inline __m128 reduce4(__m256 a0, __m256 a1, __m256 a2, __m256 a3) noexcept
{
    // The pairing has to stay that of reduce1: outputs left over from a group of four go through
    // reduce1, and a different order would round them differently.
    const __m256 h = _mm256_hadd_ps(_mm256_hadd_ps(a0, a1), _mm256_hadd_ps(a2, a3));
    return _mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1));
}

// Eight accumulators reduced like reduce1, lane j of the result from a[j].
inline __m256 reduce8(const __m256* a) noexcept
{
    const __m256 h0 = _mm256_hadd_ps(_mm256_hadd_ps(a[0], a[1]), _mm256_hadd_ps(a[2], a[3]));
    const __m256 h1 = _mm256_hadd_ps(_mm256_hadd_ps(a[4], a[5]), _mm256_hadd_ps(a[6], a[7]));
    // 0x20 gathers the low halves of h0 and h1, 0x31 the high halves. Their sum therefore holds
    // rows 0 to 3 in the lower four lanes and rows 4 to 7 in the upper four.
    return _mm256_add_ps(_mm256_permute2f128_ps(h0, h1, 0x20), _mm256_permute2f128_ps(h0, h1, 0x31));
}

// Computes a single output, for those that do not fill a group. The row c must be 32-byte aligned
// because _mm256_load_ps faults otherwise, while the window w may start at any sample. The stride
// must be a multiple of 8, or the last step would read past the row.
inline float one(const float* w, const float* c, std::size_t stride) noexcept
{
    __m256 a = _mm256_setzero_ps();
    for (std::size_t o = 0; o < stride; o += 8)
        a = _mm256_fmadd_ps(_mm256_loadu_ps(w + o), _mm256_load_ps(c + o), a);
    return reduce1(a);
}

// Short rows (interpolators): the row length is known, eight outputs per
// round, stored with one write.
template <int Vectors>
void runShort(const PolyphaseRun& run, float* out, std::size_t count) noexcept
{
    Cursor cursor(run);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        __m256 acc[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j)
        {
            const float* w;
            const float* c;
            cursor.next(w, c);
            // One accumulator per output, as in one(), keeps the rounding equal on both paths.
            // Vectors is a compile-time constant, so this short loop can be unrolled completely.
            __m256 a = _mm256_setzero_ps();
#pragma GCC unroll 8
            for (int v = 0; v < Vectors; ++v)
                a = _mm256_fmadd_ps(_mm256_loadu_ps(w + 8 * v), _mm256_load_ps(c + 8 * v), a);
            acc[j] = a;
        }
        _mm256_storeu_ps(out + i, reduce8(acc));
    }
    // Up to seven outputs remain, continuing from the same cursor. A count of 19 gives two rounds
    // of eight and three single outputs.
    for (; i < count; ++i)
    {
        const float* w;
        const float* c;
        cursor.next(w, c);
        out[i] = one(w, c, 8 * Vectors);
    }
}

// Long rows (decimators): four outputs share each pass along the rows.
void runLong(const PolyphaseRun& run, float* out, std::size_t count) noexcept
{
    Cursor cursor(run);
    const std::size_t stride = run.stride;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        // The cursor hands out windows and rows in output order, so these four calls must stay in
        // sequence.
        const float *w0, *w1, *w2, *w3, *c0, *c1, *c2, *c3;
        cursor.next(w0, c0);
        cursor.next(w1, c1);
        cursor.next(w2, c2);
        cursor.next(w3, c3);
        __m256 a0 = _mm256_setzero_ps();
        __m256 a1 = _mm256_setzero_ps();
        __m256 a2 = _mm256_setzero_ps();
        __m256 a3 = _mm256_setzero_ps();
        for (std::size_t o = 0; o < stride; o += 8)
        {
            a0 = _mm256_fmadd_ps(_mm256_loadu_ps(w0 + o), _mm256_load_ps(c0 + o), a0);
            a1 = _mm256_fmadd_ps(_mm256_loadu_ps(w1 + o), _mm256_load_ps(c1 + o), a1);
            a2 = _mm256_fmadd_ps(_mm256_loadu_ps(w2 + o), _mm256_load_ps(c2 + o), a2);
            a3 = _mm256_fmadd_ps(_mm256_loadu_ps(w3 + o), _mm256_load_ps(c3 + o), a3);
        }
        _mm_storeu_ps(out + i, reduce4(a0, a1, a2, a3));
    }
    // Up to three leftover outputs, summed in the same lane order as the groups above.
    for (; i < count; ++i)
    {
        const float* w;
        const float* c;
        cursor.next(w, c);
        out[i] = one(w, c, stride);
    }
}

// Decimators with shifted tables: the four outputs of a group read one
// window, so each step along the rows loads it once for four products.
void runGrouped(const PolyphaseRun& run, float* out, std::size_t count) noexcept
{
    const std::size_t stride = run.stride;
    // The first callback returns one output, the second writes four that share window w, with c
    // holding one row pointer per output. Both add the lanes in the same order, so an output does
    // not depend on which of them computed it.
    runGroupedWith(
        run, out, count, [stride](const float* w, const float* c) { return one(w, c, stride); },
        [stride](const float* w, const float* const* c, float* to)
        {
            __m256 a0 = _mm256_setzero_ps();
            __m256 a1 = _mm256_setzero_ps();
            __m256 a2 = _mm256_setzero_ps();
            __m256 a3 = _mm256_setzero_ps();
            for (std::size_t o = 0; o < stride; o += 8)
            {
                const __m256 x = _mm256_loadu_ps(w + o);
                a0 = _mm256_fmadd_ps(x, _mm256_load_ps(c[0] + o), a0);
                a1 = _mm256_fmadd_ps(x, _mm256_load_ps(c[1] + o), a1);
                a2 = _mm256_fmadd_ps(x, _mm256_load_ps(c[2] + o), a2);
                a3 = _mm256_fmadd_ps(x, _mm256_load_ps(c[3] + o), a3);
            }
            _mm_storeu_ps(to, reduce4(a0, a1, a2, a3));
        });
}

// Shifted tables are tested first because they need the grouped walk whatever the row length.
// Otherwise the stride picks the loop: 24, for example, runs runShort<3>, three vectors of eight
// per row. Strides not listed take runLong, which reads the length at run time.
void polyphaseAvx2(const PolyphaseRun& run, float* out, std::size_t count) noexcept
{
    if (run.shifts != nullptr)
    {
        runGrouped(run, out, count);
        return;
    }
    switch (run.stride)
    {
        case 8: runShort<1>(run, out, count); break;
        case 16: runShort<2>(run, out, count); break;
        case 24: runShort<3>(run, out, count); break;
        case 32: runShort<4>(run, out, count); break;
        default: runLong(run, out, count); break;
    }
}

const KernelSet kSet {"avx2", dotAvx2, dot4Avx2, dot4SharedAvx2, polyphaseAvx2};
} // namespace

// The set has static storage, so the pointer stays valid and the caller must not free it. No
// processor check happens here.
const KernelSet* avx2Kernels() noexcept
{
    return &kSet;
}
} // namespace dsp::kernels
#else
namespace dsp::kernels
{
// Keeps the symbol defined on other architectures, so callers link everywhere and test for null.
const KernelSet* avx2Kernels() noexcept
{
    return nullptr;
}
} // namespace dsp::kernels
#endif
