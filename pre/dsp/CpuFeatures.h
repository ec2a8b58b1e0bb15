#pragma once

namespace rezazu::pre
{
/** True when this CPU runs AVX2 and FMA, so that the stages' *_avx2 kernels
    may be entered. Always false off x86-64 (arm64 runs the portable kernels,
    which the compiler maps onto NEON). */
inline bool cpuRunsAvx2Fma() noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}
} // namespace rezazu::pre
