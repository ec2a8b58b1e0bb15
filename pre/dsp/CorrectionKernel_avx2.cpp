// The AVX2 correlation loop (8 lanes); entered only after a run-time check of
// the CPU. Compiled without contraction of multiply and add into FMA, so it
// gives the portable path's samples.
#include "pre/dsp/CorrectionKernel.h"

#include "pre/dsp/CorrectionKernelLanes.h"

namespace rezazu::pre
{
void correlate256Avx2(const float* kernel, const float* signal, float* out, int n) noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    using Float8 = float __attribute__((vector_size(32)));
    correlateLanes<Float8>(kernel, signal, out, n);
#else
    correlate256Portable(kernel, signal, out, n);
#endif
}
} // namespace rezazu::pre
