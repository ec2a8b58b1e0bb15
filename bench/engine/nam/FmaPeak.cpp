/*
 * Measures how many single-precision multiply-adds per second one thread reaches at 128, 256 and
 * 512 bits. measuredFmaPeak takes its figures from measure, which asks hasFmaWidth first, so an
 * unsupported width yields 0 without running its loop. The figures then stay in function statics
 * for the rest of the process.
 */
#include "FmaPeak.h"

#include <algorithm>
#include <ctime>

#include <benchmark/benchmark.h>

#include "nam/simd_support.h"

namespace rezazu::bench
{
namespace
{
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

double measure(int bits)
{
    if (!hasFmaWidth(bits))
        return 0.0;
    fmaPeakLoop(bits, 1000000); // bring the core up to speed
    double best = 0.0;
    for (int round = 0; round < 5; ++round)
    {
        const long iterations = 10000000;
        const double start = threadCpuSeconds();
        benchmark::DoNotOptimize(fmaPeakLoop(bits, iterations));
        const double seconds = threadCpuSeconds() - start;
        // One iteration is 12 vector FMAs of bits / 32 lanes: at 256 bits a round makes 10000000 *
        // 12 * 8 = 960 million multiply-adds.
        best = std::max(best, (double) iterations * 12.0 * (bits / 32) / seconds);
    }
    return best;
}
} // namespace

bool hasFmaWidth(int bits)
{
#if defined(__x86_64__)
    if (bits == 512)
        return nam::simd::hasAvx512();
    return (bits == 128 || bits == 256) && nam::simd::hasAvx2Fma();
#else
    (void) bits;
    return false;
#endif
}

float fmaPeakLoop(int bits, long iterations)
{
#if defined(__x86_64__)
    switch (bits)
    {
        case 128:
            return fmaPeakLoop128(iterations);
        case 256:
            return fmaPeakLoop256(iterations);
        case 512:
            return fmaPeakLoop512(iterations);
        default:
            break;
    }
#endif
    (void) iterations;
    return 0.0f;
}

double measuredFmaPeak(int bits)
{
    // The first call measures all three widths, whichever was asked for, so keep it out of timed
    // loops.
    static const double peak128 = measure(128);
    static const double peak256 = measure(256);
    static const double peak512 = measure(512);
    return bits == 512 ? peak512 : bits == 256 ? peak256 : bits == 128 ? peak128 : 0.0;
}
} // namespace rezazu::bench
