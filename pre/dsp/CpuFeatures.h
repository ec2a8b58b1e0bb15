#pragma once

#include "nam/simd_support.h"

namespace rezazu::pre
{
/** True when this CPU (and its operating system) runs AVX2 and FMA, so that
    the stages' *_avx2 kernels may be entered: the engine's one detection,
    shared by every kernel set of the product. Always false off x86-64
    (arm64 runs the portable kernels, which the compiler maps onto NEON). */
inline bool cpuRunsAvx2Fma() noexcept
{
    return nam::simd::hasAvx2Fma();
}
} // namespace rezazu::pre
