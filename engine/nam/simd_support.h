#pragma once

namespace nam::simd
{
/** What the processor and the operating system let this process run, checked
    once (first call) and then cached. Each answer needs both: the CPU reports
    the instructions, and the OS saves and restores the register state they
    use (XCR0), without which the first such instruction would fault or its
    upper halves would be lost at a context switch.

    Safe on any thread. On processors other than x86-64 every answer is
    false. The environment variable REZAZU_KERNELS can only lower the
    answers ("portable": none, "avx2": no AVX-512), for running a whole
    program on the kernels another processor would choose. */

/** AVX2 and FMA, with the 256-bit state enabled by the OS. */
bool hasAvx2Fma() noexcept;

/** AVX-512 F, VL, DQ and BW, with AVX2/FMA, and the full 512-bit state
    (opmask and both halves of the upper registers) enabled by the OS. */
bool hasAvx512() noexcept;
} // namespace nam::simd
