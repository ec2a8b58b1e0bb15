#pragma once

#include <cstdint>

namespace rezazu
{
/** The millisecond counter that every heartbeat in the console regions carries.

    Same meaning as juce::Time::getMillisecondCounter() on Linux: milliseconds
    of the monotonic clock (time since system start), truncated to 32 bits, so
    values from different processes are comparable and wrap together every
    ~49.7 days. All console code reads time through this function so that a
    test can replace the clock.

    Thread contract: callable from any thread, never blocks or allocates.
*/
std::uint32_t millisecondCounter() noexcept;

/** Replaces the clock behind millisecondCounter() for this process; nullptr
    restores the real clock. For test programs only (the plug-ins never call
    it, and nothing outside C++ code can reach it). */
using MillisecondClockFunction = std::uint32_t (*)() noexcept;
void setMillisecondClockForTesting(MillisecondClockFunction clock) noexcept;

/** True when a heartbeat written at `heartbeat` still counts as a sign of life
    at `now`. The difference is taken as a signed 32-bit value so that a
    heartbeat written by another thread just after the reader took its clock
    (a small negative age) does not look four billion milliseconds old, and a
    heartbeat written just before the 32-bit counter wrapped stays fresh after
    the wrap. Fresh means an age above -1000 ms and below 751 ms. */
constexpr bool isHeartbeatFresh(std::uint32_t heartbeat, std::uint32_t now) noexcept
{
    const auto age = static_cast<std::int32_t>(now - heartbeat);
    return age > -1000 && age < 751;
}
} // namespace rezazu
