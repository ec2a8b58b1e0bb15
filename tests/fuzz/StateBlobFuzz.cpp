/*
 * Restores the input into a long-lived processor, then checks it; a refused restore is no failure
 * here, only the state left behind counts.
 */
#include "FuzzTargets.h"
#include "ProcessorFuzzSupport.h"

namespace rezazu::fuzz
{
namespace
{
template <typename Processor>
int restore(Processor& p, const std::uint8_t* data, std::size_t size)
{
    // Exactly 1048576 bytes still runs.
    if (size > (std::size_t) 1 << 20)
        return 0;
    restoreFuzzedState(p, data, size);
    checkStateAfterLoad(p);
    return 0;
}
} // namespace

int stateBlob(const std::uint8_t* data, std::size_t size)
{
    return restore(busProcessor(), data, size);
}

int preStateBlob(const std::uint8_t* data, std::size_t size)
{
    return restore(preProcessor(), data, size);
}
} // namespace rezazu::fuzz
