#pragma once

// One spelling of the AVX-512 intrinsics for the kernels that use them, so a
// kernel source compiles two ways from the same text:
// - natively (the *_avx512.cpp rule adds -mavx512f/vl/dq/bw), entered only
//   after nam::simd::hasAvx512();
// - with REZAZU_X512_EMULATED defined, against SIMD Everywhere's portable
//   forms of the same intrinsics, which run on any processor. The tests build
//   the kernel sources this way as well, so the AVX-512 kernels are checked
//   on machines without AVX-512.
//
// X512(op) names _mm512_op (X256 and X128 the narrower forms); the types are
// x512 (16 floats), x512i (integers), x512d (8 doubles), x256 and x128; X512_NAME(name) gives the emulated build's
// exported functions their own names (nameEmulated) so both builds link into one test.

#if defined(REZAZU_X512_EMULATED)
#include <simde/x86/avx512.h>
#define X512(op) simde_mm512_##op
#define X256(op) simde_mm256_##op
#define X128(op) simde_mm_##op
#define X512_NAME(name) name##Emulated
using x128 = simde__m128;
using x256 = simde__m256;
using x512 = simde__m512;
using x512i = simde__m512i;
using x512d = simde__m512d;
using x512mask = simde__mmask16;
#define REZAZU_X512_AVAILABLE 1
#elif defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
// GCC's _mm512_undefined_ps() initialises a value from itself on purpose;
// once inlined into a kernel that shows up as an uninitialised read there.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define X512(op) _mm512_##op
#define X256(op) _mm256_##op
#define X128(op) _mm_##op
#define X512_NAME(name) name
using x128 = __m128;
using x256 = __m256;
using x512 = __m512;
using x512i = __m512i;
using x512d = __m512d;
using x512mask = __mmask16;
#define REZAZU_X512_AVAILABLE 1
#else
#define REZAZU_X512_AVAILABLE 0
#define X512_NAME(name) name
#endif
