#pragma once

namespace rezazu::dsp
{
/** The BUS's hot vector loops, compiled once portable and once for AVX2 (the
    AVX2 build without fused multiply-adds, so both give the same result to
    the bit: the same operations per element, the lanes independent, only
    more of them at once). One set is chosen per process.

    All functions are noexcept, allocate nothing and are safe on the audio
    thread. */
struct BusKernels
{
    /** acc[j] = sum over i < numTaps, ascending, of
        taps[i] * (h[j + i] + h[j + centre - i]) for j < m (the symmetric
        half-band sums of the oversampler). */
    void (*symmetricSums)(const float* h, int m, const float* taps, int numTaps, int centre, float* acc) noexcept;

    /** The radix-2 stages of a complex transform of n points (a power of two,
        at least 4) after its first stage: for each half-size h = 2, 4, ..
        n / 2 the butterflies with the twiddles at twiddle[h - 1 ..]. In
        place on split real and imaginary parts. */
    void (*butterflyStages)(float* re, float* im, int n, const float* twiddleRe, const float* twiddleIm) noexcept;

    /** acc += x h for count complex values in split form
        (re += xr hr - xi hi, im += xr hi + xi hr). */
    void (*multiplyAccumulate)(float* accRe, float* accIm, const float* xr, const float* xi, const float* hr,
                               const float* hi, int count) noexcept;
};

/** The portable loops; run everywhere. */
const BusKernels& portableBusKernels() noexcept;

/** The AVX2 loops; null when not compiled in. Only for processors where
    nam::simd::hasAvx2Fma(). */
const BusKernels* avx2BusKernels() noexcept;

/** The set the stages use: AVX2 where the processor runs it, else portable,
    unless forceBusKernels() says otherwise. */
const BusKernels& busKernels() noexcept;

/** Test switch: a set makes busKernels() return it, null restores the
    automatic choice. Call it only while no stage is processing. */
void forceBusKernels(const BusKernels* set) noexcept;
} // namespace rezazu::dsp
