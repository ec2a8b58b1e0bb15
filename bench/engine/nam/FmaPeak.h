#pragma once

namespace rezazu::bench
{
/** Runs iterations x 12 AVX2 FMAs (8 lanes each). AVX2+FMA only. */
float fmaPeakLoop(long iterations);

/** Measured single-precision FMA rate of this machine, in lane FMAs per
    second (0 when the processor has no AVX2+FMA). Measured once. */
double measuredFmaPeak();
} // namespace rezazu::bench
