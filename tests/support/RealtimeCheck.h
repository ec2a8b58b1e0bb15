#pragma once

#include <cstdint>

namespace rezazu::test
{
/** What the calling thread did while a ScopedRealtimeCheck was alive. */
struct RealtimeCounts
{
    std::int64_t allocations = 0; // malloc, calloc, realloc, aligned forms, operator new
    std::int64_t frees = 0;       // free of a non-null pointer, operator delete
    std::int64_t locks = 0;       // pthread_mutex_lock / trylock, std::mutex

    bool clean() const noexcept { return allocations == 0 && frees == 0 && locks == 0; }
};

/** Counts heap traffic and mutex locks of the calling thread for its lifetime.

    The test program's malloc family and pthread mutex calls are replaced by
    forwarding versions that count while a check is armed on the same thread,
    so code under test needs no hooks. Under AddressSanitizer, whose allocator
    must see every allocation, the allocations and frees are counted through
    the sanitizer's own allocation hooks instead. Checks nest; counts() reads
    the totals since this check was made.

    Thread contract: construct, read and destroy on one thread; other threads
    are never counted.
*/
class ScopedRealtimeCheck
{
public:
    ScopedRealtimeCheck() noexcept;
    ~ScopedRealtimeCheck();

    ScopedRealtimeCheck(const ScopedRealtimeCheck&) = delete;
    ScopedRealtimeCheck& operator=(const ScopedRealtimeCheck&) = delete;

    RealtimeCounts counts() const noexcept;

private:
    RealtimeCounts start;
};

/** Makes the memory at p observable, so that the compiler keeps an
    allocation a checker's own test makes on purpose (clang removes a new and
    delete pair whose memory nothing reads). */
inline void keepObservable(const void* p) noexcept
{
    asm volatile("" : : "r"(p) : "memory");
}
} // namespace rezazu::test
