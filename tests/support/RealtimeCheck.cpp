#include "RealtimeCheck.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>

// Under AddressSanitizer the sanitizer owns the heap: memory it hands out must
// go back to it, so the malloc family is not replaced there. Its allocator
// calls hooks on every allocation and free instead, which count the same way.
#if defined(__SANITIZE_ADDRESS__)
#define REZAZU_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define REZAZU_SANITIZER_HEAP 1
#endif
#endif

extern "C"
{
#if REZAZU_SANITIZER_HEAP
int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t), void (*)(const volatile void*));
#else
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
#endif
}

namespace
{
// initial-exec TLS: reading it never allocates, even inside malloc.
thread_local int armed __attribute__((tls_model("initial-exec"))) = 0;
thread_local rezazu::test::RealtimeCounts counts __attribute__((tls_model("initial-exec")));

inline void countAllocation() noexcept
{
    if (armed > 0)
        ++counts.allocations;
}

inline void countFree() noexcept
{
    if (armed > 0)
        ++counts.frees;
}

#if REZAZU_SANITIZER_HEAP
void onAllocation(const volatile void*, size_t) noexcept
{
    countAllocation();
}

void onFree(const volatile void* p) noexcept
{
    if (p != nullptr)
        countFree();
}

const bool heapHooksInstalled = __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree) != 0;
#endif

using MutexFn = int (*)(pthread_mutex_t*);
std::atomic<MutexFn> realLock { nullptr };
std::atomic<MutexFn> realTryLock { nullptr };

MutexFn resolve(std::atomic<MutexFn>& slot, const char* name) noexcept
{
    auto fn = slot.load(std::memory_order_acquire);
    if (fn == nullptr)
    {
        fn = reinterpret_cast<MutexFn>(dlsym(RTLD_NEXT, name));
        slot.store(fn, std::memory_order_release);
    }
    return fn;
}
} // namespace

// The replacements are exported whatever visibility the build gives its own
// symbols: the C and C++ libraries reach them through the dynamic symbol
// table (clang keeps them local under -fvisibility=hidden, and then counted
// nothing).
#define REZAZU_EXPORTED __attribute__((visibility("default")))

extern "C"
{
#if !REZAZU_SANITIZER_HEAP
REZAZU_EXPORTED void* malloc(size_t size)
{
    countAllocation();
    return __libc_malloc(size);
}

REZAZU_EXPORTED void* calloc(size_t n, size_t size)
{
    countAllocation();
    return __libc_calloc(n, size);
}

REZAZU_EXPORTED void* realloc(void* p, size_t size)
{
    countAllocation();
    return __libc_realloc(p, size);
}

REZAZU_EXPORTED void* memalign(size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign(alignment, size);
}

REZAZU_EXPORTED void* aligned_alloc(size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign(alignment, size);
}

REZAZU_EXPORTED int posix_memalign(void** out, size_t alignment, size_t size)
{
    countAllocation();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr && size != 0)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

REZAZU_EXPORTED void free(void* p)
{
    if (p != nullptr)
        countFree();
    __libc_free(p);
}
#endif

REZAZU_EXPORTED int pthread_mutex_lock(pthread_mutex_t* m)
{
    if (armed > 0)
        ++counts.locks;
    return resolve(realLock, "pthread_mutex_lock")(m);
}

REZAZU_EXPORTED int pthread_mutex_trylock(pthread_mutex_t* m)
{
    if (armed > 0)
        ++counts.locks;
    return resolve(realTryLock, "pthread_mutex_trylock")(m);
}
}

namespace rezazu::test
{
ScopedRealtimeCheck::ScopedRealtimeCheck() noexcept : start(::counts)
{
#if REZAZU_SANITIZER_HEAP
    (void) heapHooksInstalled;
#endif
    ++armed;
}

ScopedRealtimeCheck::~ScopedRealtimeCheck()
{
    --armed;
}

RealtimeCounts ScopedRealtimeCheck::counts() const noexcept
{
    RealtimeCounts now = ::counts;
    now.allocations -= start.allocations;
    now.frees -= start.frees;
    now.locks -= start.locks;
    return now;
}
} // namespace rezazu::test
