// The portable instances of the analogue stage's block kernel.
// The state pass's eight-lane vectors are passed only between functions of
// this build's own namespace (rezazu::pre::portable), all in this file, so
// their argument-passing ABI (different without AVX) does not matter; GCC and
// clang both warn about it.
#if defined(__GNUC__)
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
