// The AVX2+FMA instances of the analogue stage's block kernel; entered only
// after a run-time check of the CPU.
#define REZAZU_ANALOGUE_KERNEL_NAMESPACE avx2
#define REZAZU_ANALOGUE_KERNEL_LANES rezazu::dsp::Float8
#include "pre/dsp/AnalogueKernel.h"

namespace rezazu::pre
{
const AnalogueKernel* avx2AnalogueKernels() noexcept
{
    return avx2::analogueKernels;
}
} // namespace rezazu::pre
