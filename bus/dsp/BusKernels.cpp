// The portable build of the BUS's vector loops and the choice of a set.
#define REZAZU_BUS_KERNEL_NAMESPACE portable
#include "bus/dsp/BusKernelLoops.h"

#include "nam/simd_support.h"

#include <atomic>

namespace rezazu::dsp
{
namespace
{
const BusKernels& chooseAutomatic() noexcept
{
    if (nam::simd::hasAvx2Fma() && avx2BusKernels() != nullptr)
        return *avx2BusKernels();
    return portableBusKernels();
}

// Chosen during static initialisation, before any audio thread exists.
const BusKernels& automatic = chooseAutomatic();
std::atomic<const BusKernels*> forced{nullptr};
} // namespace

const BusKernels& portableBusKernels() noexcept
{
    return portable::busKernelSet;
}

#if !(defined(__x86_64__) || defined(_M_X64))
const BusKernels* avx2BusKernels() noexcept
{
    return nullptr;
}
#endif

const BusKernels& busKernels() noexcept
{
    const BusKernels* set = forced.load(std::memory_order_relaxed);
    return set != nullptr ? *set : automatic;
}

void forceBusKernels(const BusKernels* set) noexcept
{
    forced.store(set, std::memory_order_relaxed);
}
} // namespace rezazu::dsp
