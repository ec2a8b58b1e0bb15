// The 512-bit FMA throughput loop, compiled with the AVX-512 options and
// entered only after nam::simd::hasAvx512().

#include "FmaPeak.h"

#if defined(__x86_64__)
namespace rezazu::bench
{
float fmaPeakLoop512(long iterations)
{
    typedef float V __attribute__((vector_size(64)));
    return fmaChains<V>(iterations);
}
} // namespace rezazu::bench
#endif
