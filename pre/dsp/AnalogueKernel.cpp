// The portable instances of the analogue stage's block kernel.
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
