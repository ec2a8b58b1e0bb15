#include "nam/simd_support.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#include <cpuid.h>
#include <cstdint>
#endif

namespace nam::simd
{
namespace
{
struct Features
{
    bool avx2Fma = false;
    bool avx512 = false;
};

#if defined(__x86_64__) || defined(_M_X64)
std::uint64_t readXcr0() noexcept
{
    std::uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return ((std::uint64_t) high << 32) | low;
}

Features detect() noexcept
{
    Features f;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0)
        return f;
    const bool osxsave = (c & (1u << 27)) != 0;
    const bool avx = (c & (1u << 28)) != 0;
    const bool fma = (c & (1u << 12)) != 0;
    if (!(osxsave && avx && fma))
        return f;

    // XCR0: bit 1 SSE, bit 2 AVX (upper 128 of ymm), bits 5-7 opmask,
    // upper 256 of zmm0-15, zmm16-31.
    const std::uint64_t xcr0 = readXcr0();
    const bool osYmm = (xcr0 & 0x6u) == 0x6u;
    const bool osZmm = (xcr0 & 0xE6u) == 0xE6u;

    if (__get_cpuid_max(0, nullptr) < 7)
        return f;
    __cpuid_count(7, 0, a, b, c, d);
    const bool avx2 = (b & (1u << 5)) != 0;
    const bool avx512f = (b & (1u << 16)) != 0;
    const bool avx512dq = (b & (1u << 17)) != 0;
    const bool avx512bw = (b & (1u << 30)) != 0;
    const bool avx512vl = (b & (1u << 31)) != 0;

    f.avx2Fma = osYmm && avx2;
    f.avx512 = f.avx2Fma && osZmm && avx512f && avx512dq && avx512bw && avx512vl;
    return f;
}
#else
Features detect() noexcept
{
    return {};
}
#endif

/** REZAZU_KERNELS caps the answers for a whole process, so a test run can
    take the path another processor would: "portable" turns every vector
    set off, "avx2" turns AVX-512 off. It never turns on what the processor
    or the OS lacks; any other value changes nothing. */
Features capped(Features f) noexcept
{
    const char* cap = std::getenv("REZAZU_KERNELS");
    if (cap == nullptr)
        return f;
    if (std::strcmp(cap, "portable") == 0)
        return {};
    if (std::strcmp(cap, "avx2") == 0)
        f.avx512 = false;
    return f;
}

const Features& features() noexcept
{
    static const Features f = capped(detect());
    return f;
}
} // namespace

bool hasAvx2Fma() noexcept
{
    return features().avx2Fma;
}

bool hasAvx512() noexcept
{
    return features().avx512;
}
} // namespace nam::simd
