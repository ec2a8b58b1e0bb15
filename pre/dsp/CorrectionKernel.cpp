// The portable correlation loop and the run-time choice of path.
#include "pre/dsp/CorrectionKernel.h"

#include "pre/dsp/CorrectionKernelLanes.h"

namespace rezazu::pre
{
void correlate256Portable(const float* kernel, const float* signal, float* out, int n) noexcept
{
    using Float4 = float __attribute__((vector_size(16)));
    correlateLanes<Float4>(kernel, signal, out, n);
}

namespace
{
bool chooseAvx2() noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

// Chosen during static initialisation, before any audio thread exists.
const bool avx2Chosen = chooseAvx2();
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
