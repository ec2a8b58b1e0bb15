// The AVX2+FMA build of the PRE oversampler's half-band kernels; entered only
// after a run-time check of the CPU.
#define REZAZU_HALF_BAND_KERNEL_NAMESPACE avx2
#define REZAZU_HALF_BAND_KERNEL_WIDE 1
#include "pre/dsp/HalfBandKernel.h"

namespace rezazu::pre
{
const HalfBandKernels& avx2HalfBandKernels() noexcept
{
    return avx2::halfBandKernels;
}
} // namespace rezazu::pre
