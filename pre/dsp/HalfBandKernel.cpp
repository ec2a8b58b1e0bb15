// The portable build of the PRE oversampler's half-band kernels (the
// compiler's vector extension: SSE2 on x86-64, NEON on arm64).
#define REZAZU_HALF_BAND_KERNEL_NAMESPACE portable
#define REZAZU_HALF_BAND_KERNEL_WIDE 0
#include "pre/dsp/HalfBandKernel.h"

namespace rezazu::pre
{
const HalfBandKernels& portableHalfBandKernels() noexcept
{
    return portable::halfBandKernels;
}
} // namespace rezazu::pre
