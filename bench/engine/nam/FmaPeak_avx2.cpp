// FMA throughput loops for 128- and 256-bit vectors, compiled with -mavx2
// -mfma and entered only after a run-time CPU check.

#include "FmaPeak.h"

#if defined(__x86_64__)
namespace rezazu::bench
{
float fmaPeakLoop128(long iterations)
{
    typedef float V __attribute__((vector_size(16)));
    return fmaChains<V>(iterations);
}

float fmaPeakLoop256(long iterations)
{
    typedef float V __attribute__((vector_size(32)));
    return fmaChains<V>(iterations);
}
} // namespace rezazu::bench
#endif
