#pragma once

namespace rezazu::bench
{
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
