// The loops of BusKernels, written once and compiled per instruction set: a
// source defines REZAZU_BUS_KERNEL_NAMESPACE and includes this file, which
// defines rezazu::dsp::REZAZU_BUS_KERNEL_NAMESPACE::busKernelSet. The loops
// are plain element-wise code the compiler vectorises at the width of the
// source's instruction set; no operation is reordered or fused.
#pragma once

#include "bus/dsp/BusKernels.h"

#ifndef REZAZU_BUS_KERNEL_NAMESPACE
#error "Define REZAZU_BUS_KERNEL_NAMESPACE before including BusKernelLoops.h"
#endif

namespace rezazu::dsp::REZAZU_BUS_KERNEL_NAMESPACE
{
namespace
{
// The loop runs taps outside and outputs inside so both history reads are
// contiguous and the inner loop vectorises; each output still sums its taps in
// ascending order.
void symmetricSums(const float* h, int m, const float* taps, int numTaps, int centre, float* __restrict acc) noexcept
{
    for (int j = 0; j < m; ++j)
        acc[j] = 0.0f;
    for (int i = 0; i < numTaps; ++i)
    {
        const float t = taps[i];
        const float* a = h + i;
        const float* b = h + centre - i;
        for (int j = 0; j < m; ++j)
            acc[j] += t * (a[j] + b[j]);
    }
}

// One group of butterflies of half-size h (the compiler sees through
// parameters that the four runs never overlap).
void butterflies(float* __restrict aRe, float* __restrict aIm, float* __restrict bRe, float* __restrict bIm,
                 const float* __restrict wr, const float* __restrict wi, int half) noexcept
{
    for (int j = 0; j < half; ++j)
    {
        const float tr = wr[j] * bRe[j] - wi[j] * bIm[j];
        const float ti = wr[j] * bIm[j] + wi[j] * bRe[j];
        bRe[j] = aRe[j] - tr;
        bIm[j] = aIm[j] - ti;
        aRe[j] += tr;
        aIm[j] += ti;
    }
}

void butterflyStages(float* re, float* im, int n, const float* twiddleRe, const float* twiddleIm) noexcept
{
    for (int half = 2; half < n; half *= 2)
    {
        // The twiddles of the stage with half-size h start at index h - 1.
        const float* wr = twiddleRe + half - 1;
        const float* wi = twiddleIm + half - 1;
        for (int start = 0; start < n; start += 2 * half)
            butterflies(re + start, im + start, re + start + half, im + start + half, wr, wi, half);
    }
}

void multiplyAccumulate(float* __restrict accRe, float* __restrict accIm, const float* __restrict xr,
                        const float* __restrict xi, const float* __restrict hr, const float* __restrict hi,
                        int count) noexcept
{
    for (int b = 0; b < count; ++b)
    {
        accRe[b] += xr[b] * hr[b] - xi[b] * hi[b];
        accIm[b] += xr[b] * hi[b] + xi[b] * hr[b];
    }
}
} // namespace

const BusKernels busKernelSet{symmetricSums, butterflyStages, multiplyAccumulate};
} // namespace rezazu::dsp::REZAZU_BUS_KERNEL_NAMESPACE
