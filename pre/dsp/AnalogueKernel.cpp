// The portable instances of the analogue stage's block kernel.
#if defined(__GNUC__) && !defined(__clang__)
// The state pass's eight-lane vectors never cross a function boundary outside
// this file's flattened kernels, so their argument-passing ABI (different
// without AVX) does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
#define REZAZU_ANALOGUE_KERNEL_NAMESPACE portable
#define REZAZU_ANALOGUE_KERNEL_LANES rezazu::dsp::Float4
#include "pre/dsp/AnalogueKernel.h"

namespace rezazu::pre
{
const AnalogueKernel* portableAnalogueKernels() noexcept
{
    return portable::analogueKernels;
}
} // namespace rezazu::pre
