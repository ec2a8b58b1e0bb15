// The AVX2 build of the BUS's vector loops (compiled with -mavx2 and without
// fused multiply-add contraction); entered only after the run-time CPU check
// in BusKernels.cpp.
#if defined(__x86_64__) || defined(_M_X64)
#define REZAZU_BUS_KERNEL_NAMESPACE avx2
#include "bus/dsp/BusKernelLoops.h"

namespace rezazu::dsp
{
const BusKernels* avx2BusKernels() noexcept
{
    return &avx2::busKernelSet;
}
} // namespace rezazu::dsp
#endif
