// The portable correlation loop and the run-time choice of path.
#include "pre/dsp/CorrectionKernel.h"

#include "pre/dsp/CorrectionKernelLanes.h"
#include "pre/dsp/CpuFeatures.h"

namespace rezazu::pre
{
void correlate256Portable(const float* kernel, const float* signal, float* out, int n) noexcept
{
    using Float4 = float __attribute__((vector_size(16)));
    correlateLanes<Float4>(kernel, signal, out, n);
}

namespace
{
// Chosen during static initialisation, before any audio thread exists.
const bool avx2Chosen = cpuRunsAvx2Fma();
} // namespace

bool correlationUsesAvx2() noexcept
{
    return avx2Chosen;
}

void correlate256(const float* kernel, const float* signal, float* out, int n) noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    if (avx2Chosen)
    {
        correlate256Avx2(kernel, signal, out, n);
        return;
    }
#endif
    correlate256Portable(kernel, signal, out, n);
}
} // namespace rezazu::pre
