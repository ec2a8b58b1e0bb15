#pragma once

namespace rezazu::bench
{
namespace
{
/** iterations x 12 multiply-adds on vectors of type V (a GCC vector of 4, 8
    or 16 floats), in assembly so that the twelve chains stay in registers.
    Internal to each unit: every instruction set compiles its own. */
template <typename V>
float fmaChains(long iterations)
{
    V a0 = V {} + 0.001f, a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0;
    V a6 = a0, a7 = a0, a8 = a0, a9 = a0, a10 = a0, a11 = a0;
    const V m = V {} + 1e-9f;
    const V k = V {} + 1e-9f;
    for (long it = 0; it < iterations; ++it)
        __asm__ volatile("vfmadd231ps %[m], %[k], %[a0]\n\t"
                         "vfmadd231ps %[m], %[k], %[a1]\n\t"
                         "vfmadd231ps %[m], %[k], %[a2]\n\t"
                         "vfmadd231ps %[m], %[k], %[a3]\n\t"
                         "vfmadd231ps %[m], %[k], %[a4]\n\t"
                         "vfmadd231ps %[m], %[k], %[a5]\n\t"
                         "vfmadd231ps %[m], %[k], %[a6]\n\t"
                         "vfmadd231ps %[m], %[k], %[a7]\n\t"
                         "vfmadd231ps %[m], %[k], %[a8]\n\t"
                         "vfmadd231ps %[m], %[k], %[a9]\n\t"
                         "vfmadd231ps %[m], %[k], %[a10]\n\t"
                         "vfmadd231ps %[m], %[k], %[a11]\n\t"
                         : [a0] "+v"(a0), [a1] "+v"(a1), [a2] "+v"(a2), [a3] "+v"(a3), [a4] "+v"(a4),
                           [a5] "+v"(a5), [a6] "+v"(a6), [a7] "+v"(a7), [a8] "+v"(a8), [a9] "+v"(a9),
                           [a10] "+v"(a10), [a11] "+v"(a11)
                         : [m] "v"(m), [k] "v"(k));
    const V sum = ((a0 + a1) + (a2 + a3)) + ((a4 + a5) + (a6 + a7)) + ((a8 + a9) + (a10 + a11));
    return sum[0];
}
} // namespace

/** iterations x 12 independent single-precision FMAs of one vector width,
    enough chains to cover the FMA latency on every FMA port. The caller
    checks the processor: 128 and 256 bits need AVX2+FMA, 512 bits AVX-512. */
float fmaPeakLoop128(long iterations);
float fmaPeakLoop256(long iterations);
float fmaPeakLoop512(long iterations);

/** Runs the loop of that width (128, 256 or 512 bits). */
float fmaPeakLoop(int bits, long iterations);

/** Whether this processor (and its OS) runs FMAs of that width. */
bool hasFmaWidth(int bits);

/** Lane FMAs per second of the thread's CPU time at that vector width, the
    clock the benchmarks' rates use; measured once per process (the best of
    a few rounds), 0 when the processor has no FMA of that width. */
double measuredFmaPeak(int bits);
} // namespace rezazu::bench
