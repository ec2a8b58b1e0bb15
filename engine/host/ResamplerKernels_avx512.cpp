// AVX-512 forms of the resampler's loops. Compiled natively with the AVX-512
// options and entered only after nam::simd::hasAvx512(); the tests compile
// this same file a second time against the portable emulation (see
// nam/simd_x512.h).
//
// A filter row is summed sixteen lanes at a time; the two halves are then
// added lane by lane, a last group of eight products (rows are multiples of
// eight) is added to those eight lanes, and the eight lanes are summed
// pairwise. Every output of a run goes through exactly these steps, wherever
// it falls in the run, so a stream gives the same samples however it is
// split into calls.

#include "host/ResamplerKernels.h"
#include "host/PolyphaseCursor.h"

#include <cmath>
#include <cstddef>

#include "nam/simd_x512.h"

#if REZAZU_X512_AVAILABLE

namespace dsp::kernels
{
namespace
{
/** Lane l plus lane l + 8. */
inline x256 fold(x512 a) noexcept
{
    const x256 high = X256(castpd_ps)(X512(extractf64x4_pd)(X512(castps_pd)(a), 1));
    return X256(add_ps)(X512(castps512_ps256)(a), high);
}

// Eight lanes pairwise: ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)).
inline float reduce1(x256 a) noexcept
{
    x256 h = X256(hadd_ps)(a, a);
    h = X256(hadd_ps)(h, h);
    return X128(cvtss_f32)(X128(add_ps)(X256(castps256_ps128)(h), X256(extractf128_ps)(h, 1)));
}

// Four rows reduced like reduce1, lane j of the result from a[j].
inline x128 reduce4(x256 a0, x256 a1, x256 a2, x256 a3) noexcept
{
    const x256 h = X256(hadd_ps)(X256(hadd_ps)(a0, a1), X256(hadd_ps)(a2, a3));
    return X128(add_ps)(X256(castps256_ps128)(h), X256(extractf128_ps)(h, 1));
}

// Eight rows reduced like reduce1, lane j of the result from a[j].
inline x256 reduce8(const x256* a) noexcept
{
    const x256 h0 = X256(hadd_ps)(X256(hadd_ps)(a[0], a[1]), X256(hadd_ps)(a[2], a[3]));
    const x256 h1 = X256(hadd_ps)(X256(hadd_ps)(a[4], a[5]), X256(hadd_ps)(a[6], a[7]));
    return X256(add_ps)(X256(permute2f128_ps)(h0, h1, 0x20), X256(permute2f128_ps)(h0, h1, 0x31));
}

/** The eight folded lanes of one row of stride products. */
inline x256 row(const float* w, const float* c, std::size_t stride) noexcept
{
    x512 acc = X512(setzero_ps)();
    std::size_t o = 0;
    for (; o + 16 <= stride; o += 16)
        acc = X512(fmadd_ps)(X512(loadu_ps)(w + o), X512(loadu_ps)(c + o), acc);
    x256 lanes = fold(acc);
    if (o < stride)
        lanes = X256(fmadd_ps)(X256(loadu_ps)(w + o), X256(loadu_ps)(c + o), lanes);
    return lanes;
}

/** Four rows at once, each exactly as row() sums it; `shared` rows read one
    window. */
inline x128 row4(const float* const* w, const float* const* c, std::size_t stride) noexcept
{
    x512 a0 = X512(setzero_ps)(), a1 = a0, a2 = a0, a3 = a0;
    std::size_t o = 0;
    for (; o + 16 <= stride; o += 16)
    {
        a0 = X512(fmadd_ps)(X512(loadu_ps)(w[0] + o), X512(loadu_ps)(c[0] + o), a0);
        a1 = X512(fmadd_ps)(X512(loadu_ps)(w[1] + o), X512(loadu_ps)(c[1] + o), a1);
        a2 = X512(fmadd_ps)(X512(loadu_ps)(w[2] + o), X512(loadu_ps)(c[2] + o), a2);
        a3 = X512(fmadd_ps)(X512(loadu_ps)(w[3] + o), X512(loadu_ps)(c[3] + o), a3);
    }
    x256 l0 = fold(a0), l1 = fold(a1), l2 = fold(a2), l3 = fold(a3);
    if (o < stride)
    {
        l0 = X256(fmadd_ps)(X256(loadu_ps)(w[0] + o), X256(loadu_ps)(c[0] + o), l0);
        l1 = X256(fmadd_ps)(X256(loadu_ps)(w[1] + o), X256(loadu_ps)(c[1] + o), l1);
        l2 = X256(fmadd_ps)(X256(loadu_ps)(w[2] + o), X256(loadu_ps)(c[2] + o), l2);
        l3 = X256(fmadd_ps)(X256(loadu_ps)(w[3] + o), X256(loadu_ps)(c[3] + o), l3);
    }
    return reduce4(l0, l1, l2, l3);
}

float dotAvx512(const float* a, const float* b, std::size_t n) noexcept
{
    // Four independent accumulators hide the FMA latency of long filters.
    x512 acc0 = X512(setzero_ps)(), acc1 = acc0, acc2 = acc0, acc3 = acc0;
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64)
    {
        acc0 = X512(fmadd_ps)(X512(loadu_ps)(a + i), X512(loadu_ps)(b + i), acc0);
        acc1 = X512(fmadd_ps)(X512(loadu_ps)(a + i + 16), X512(loadu_ps)(b + i + 16), acc1);
        acc2 = X512(fmadd_ps)(X512(loadu_ps)(a + i + 32), X512(loadu_ps)(b + i + 32), acc2);
        acc3 = X512(fmadd_ps)(X512(loadu_ps)(a + i + 48), X512(loadu_ps)(b + i + 48), acc3);
    }
    for (; i + 16 <= n; i += 16)
        acc1 = X512(fmadd_ps)(X512(loadu_ps)(a + i), X512(loadu_ps)(b + i), acc1);
    x256 lanes = fold(X512(add_ps)(X512(add_ps)(acc0, acc2), X512(add_ps)(acc1, acc3)));
    if (i + 8 <= n)
    {
        lanes = X256(fmadd_ps)(X256(loadu_ps)(a + i), X256(loadu_ps)(b + i), lanes);
        i += 8;
    }
    float sum = reduce1(lanes);
    for (; i < n; ++i)
        sum = std::fma(a[i], b[i], sum);
    return sum;
}

void dot4Avx512(const float* const* a, const float* const* b, std::size_t n, float* out) noexcept
{
    const std::size_t whole = n & ~std::size_t(7);
    X128(storeu_ps)(out, row4(a, b, whole));
    for (std::size_t i = whole; i < n; ++i)
        for (int j = 0; j < 4; ++j)
            out[j] = std::fma(a[j][i], b[j][i], out[j]);
}

void dot4SharedAvx512(const float* const* a, const float* b, std::size_t n, float* out) noexcept
{
    const float* const shared[4] = {b, b, b, b};
    dot4Avx512(a, shared, n, out);
}

// Without shifted tables: eight outputs per round, stored with one write.
void runPlain(const PolyphaseRun& run, float* out, std::size_t count) noexcept
{
    Cursor cursor(run);
    const std::size_t stride = run.stride;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        x256 lanes[8];
        for (int j = 0; j < 8; ++j)
        {
            const float* w;
            const float* c;
            cursor.next(w, c);
            lanes[j] = row(w, c, stride);
        }
        X256(storeu_ps)(out + i, reduce8(lanes));
    }
    for (; i < count; ++i)
    {
        const float* w;
        const float* c;
        cursor.next(w, c);
        out[i] = reduce1(row(w, c, stride));
    }
}

// Decimators with shifted tables: the four outputs of a group read one
// window.
void runGrouped(const PolyphaseRun& run, float* out, std::size_t count) noexcept
{
    const std::size_t stride = run.stride;
    runGroupedWith(
        run, out, count, [stride](const float* w, const float* c) { return reduce1(row(w, c, stride)); },
        [stride](const float* w, const float* const* c, float* to)
        {
            const float* const windows[4] = {w, w, w, w};
            X128(storeu_ps)(to, row4(windows, c, stride));
        });
}

void polyphaseAvx512(const PolyphaseRun& run, float* out, std::size_t count) noexcept
{
    if (run.shifts != nullptr)
        runGrouped(run, out, count);
    else
        runPlain(run, out, count);
}

#if defined(REZAZU_X512_EMULATED)
const KernelSet kSet {"avx512-emulated", dotAvx512, dot4Avx512, dot4SharedAvx512, polyphaseAvx512};
#else
const KernelSet kSet {"avx512", dotAvx512, dot4Avx512, dot4SharedAvx512, polyphaseAvx512};
#endif
} // namespace

const KernelSet* X512_NAME(avx512Kernels)() noexcept
{
    return &kSet;
}
} // namespace dsp::kernels

#else

namespace dsp::kernels
{
const KernelSet* avx512Kernels() noexcept
{
    return nullptr;
}
} // namespace dsp::kernels

#endif
