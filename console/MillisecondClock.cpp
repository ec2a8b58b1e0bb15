/*
 * Supplies a 32-bit millisecond count from the monotonic clock, or from a function installed in
 * its place for the whole process.
 */
#include "console/MillisecondClock.h"

#include <atomic>
#include <ctime>

namespace rezazu
{
namespace
{
std::atomic<MillisecondClockFunction> clockOverride{nullptr};

std::uint32_t monotonicMilliseconds() noexcept
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    const auto ms = static_cast<std::uint64_t>(t.tv_sec) * 1000u + static_cast<std::uint64_t>(t.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}
} // namespace

std::uint32_t millisecondCounter() noexcept
{
    // Loaded once into a local, so a concurrent reset to nullptr cannot fall between the test and
    // the call.
    if (const auto clock = clockOverride.load(std::memory_order_acquire))
        return clock();

    return monotonicMilliseconds();
}

void setMillisecondClockForTesting(MillisecondClockFunction clock) noexcept
{
    clockOverride.store(clock, std::memory_order_release);
}
} // namespace rezazu
