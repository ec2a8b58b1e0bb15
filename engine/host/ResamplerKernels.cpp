/*
 * Computes the dot products and polyphase filter runs of the sample-rate converters. The public
 * functions at the end forward to a table of function pointers, so callers do not depend on the
 * processor. That table is picked once from the CPU's features during static initialisation, and
 * forceKernels can override it at run time. The portable set is the fallback and uses NEON where
 * the target has it.
 */
#include "host/ResamplerKernels.h"

#include <atomic>

#include "nam/simd_support.h"

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>
#endif

namespace dsp::kernels
{

// Works in four lanes and finishes the remainder one by one: n = 10 takes two vector steps and two
// single ones. An n of zero gives 0.
float dotPortable(const float* a, const float* b, std::size_t n) noexcept
{
#if defined(__ARM_NEON) || defined(__ARM_NEON__)
    float32x4_t acc = vdupq_n_f32(0.0f);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        acc = vfmaq_f32(acc, vld1q_f32(a + i), vld1q_f32(b + i));
    float sum = vaddvq_f32(acc);
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
#else
    // Four independent lanes, as the vector loops use, so the compiler can
    // keep them in one register.
    float l0 = 0.0f, l1 = 0.0f, l2 = 0.0f, l3 = 0.0f;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        l0 += a[i] * b[i];
        l1 += a[i + 1] * b[i + 1];
        l2 += a[i + 2] * b[i + 2];
        l3 += a[i + 3] * b[i + 3];
    }
    // The grouping is part of the result, because float addition is not associative and another
    // order can change the last bits.
    float sum = (l0 + l1) + (l2 + l3);
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
#endif
}

namespace
{
// One output of a run: eight lanes along the row, then the lanes pairwise,
// ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)), the order the vector
// forms use.
inline float polyphaseOne(const float* w, const float* c, std::size_t stride) noexcept
{
#if defined(__ARM_NEON) || defined(__ARM_NEON__)
    float32x4_t lo = vdupq_n_f32(0.0f);
    float32x4_t hi = vdupq_n_f32(0.0f);
    // There is no remainder loop, so stride must be a multiple of 8; a stride of 12 would read 16
    // values.
    for (std::size_t o = 0; o < stride; o += 8)
    {
        lo = vfmaq_f32(lo, vld1q_f32(w + o), vld1q_f32(c + o));
        hi = vfmaq_f32(hi, vld1q_f32(w + o + 4), vld1q_f32(c + o + 4));
    }
    // The first step yields the sums of neighbouring lanes, l0 + l1 up to l6 + l7, and the second
    // adds those in pairs.
    const float32x4_t pairs = vpaddq_f32(lo, hi);
    const float32x4_t quads = vpaddq_f32(pairs, pairs);
    return vgetq_lane_f32(quads, 0) + vgetq_lane_f32(quads, 1);
#else
    float l[8] = {};
    for (std::size_t o = 0; o < stride; o += 8)
        for (std::size_t k = 0; k < 8; ++k)
            l[k] += w[o + k] * c[o + k];
    return ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
#endif
}
} // namespace

// Makes count outputs, each a filter row applied to a window of the ring. The run is const and its
// start, phase and slot are advanced in local copies, so a caller that continues has to advance
// its own.
void polyphasePortable(const PolyphaseRun& run, float* out, std::size_t count) noexcept
{
    long start = run.start;
    long phase = run.phase;
    unsigned slot = run.slot;
    const std::size_t table = (std::size_t) run.phases * run.stride;
    for (std::size_t i = 0; i < count; ++i)
    {
        long shift = 0;
        const float* row = run.filter + (std::size_t) phase * run.stride;
        // With shifts, four filter tables follow one another and are used in turn, one per output;
        // each slot and phase has its own shift. Without them there is one table and slot is not
        // used.
        if (run.shifts != nullptr)
        {
            shift = run.shifts[(std::size_t) slot * (std::size_t) run.phases + (std::size_t) phase];
            row += slot * table;
            // Wraps 3 to 0, so the slot given at the start must be between 0 and 3.
            slot = (slot + 1) & 3u;
        }
        // The mask wraps the first sample, negative positions included: -3 with a mask of 7 gives
        // 5. The rest of the window is read straight on, so the ring needs readable samples beyond
        // its masked range.
        out[i] = polyphaseOne(run.ring + ((std::size_t)(start - shift) & run.mask), row, run.stride);
        phase += run.phaseStep;
        start += run.startStep;
        // With 160 phases and a step of 147, phase goes 0, 147, then 294 - 160 = 134 with start
        // one further. A single subtraction suffices while the step is below the phase count.
        if (phase >= run.phases)
        {
            phase -= run.phases;
            ++start;
        }
    }
}

namespace
{
void dot4Portable(const float* const* a, const float* const* b, std::size_t n, float* out) noexcept
{
    for (int j = 0; j < 4; ++j)
        out[j] = dotPortable(a[j], b[j], n);
}

void dot4SharedPortable(const float* const* a, const float* b, std::size_t n, float* out) noexcept
{
    for (int j = 0; j < 4; ++j)
        out[j] = dotPortable(a[j], b, n);
}

// Tries the widest set first. Both tests are needed, since the processor may support a set whose
// getter returns null.
const KernelSet& chooseAutomatic() noexcept
{
    if (nam::simd::hasAvx512() && avx512Kernels() != nullptr)
        return *avx512Kernels();
    if (nam::simd::hasAvx2Fma() && avx2Kernels() != nullptr)
        return *avx2Kernels();
    return portableKernels();
}

// Chosen during static initialisation, before any audio thread exists.
const KernelSet& automatic = chooseAutomatic();
// Null means that the automatic choice applies.
std::atomic<const KernelSet*> forced {nullptr};

inline const KernelSet& current() noexcept
{
    // Read on each call, so a forced set takes effect from the next call on.
    const KernelSet* set = forced.load(std::memory_order_relaxed);
    return set != nullptr ? *set : automatic;
}
} // namespace

const KernelSet& portableKernels() noexcept
{
    // A function-local static is built on first use, which matters because chooseAutomatic may ask
    // for it during static initialisation.
    static const KernelSet set {"portable", dotPortable, dot4Portable, dot4SharedPortable, polyphasePortable};
    return set;
}

const KernelSet& activeKernels() noexcept
{
    return current();
}

// The set is kept by pointer and must outlive its use; null returns to the automatic choice.
void forceKernels(const KernelSet* set) noexcept
{
    forced.store(set);
}

void polyphase(const PolyphaseRun& run, float* out, std::size_t count) noexcept
{
    current().polyphase(run, out, count);
}

void dot4Shared(const float* const* a, const float* b, std::size_t n, float* out) noexcept
{
    current().dot4Shared(a, b, n, out);
}

void dot4(const float* const* a, const float* const* b, std::size_t n, float* out) noexcept
{
    current().dot4(a, b, n, out);
}

float dot(const float* a, const float* b, std::size_t n) noexcept
{
    return current().dot(a, b, n);
}

// Compares the dot function with the portable one, so the answer is true for any set that brings
// its own, whatever its instruction set.
bool usesAvx2() noexcept
{
    return current().dot != &dotPortable;
}
} // namespace dsp::kernels
