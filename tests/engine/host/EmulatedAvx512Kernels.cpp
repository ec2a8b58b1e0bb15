// The resampler's AVX-512 source compiled a second time, against the portable
// emulation of the intrinsics, so the tests run those loops on any processor
// (see nam/simd_x512.h). Same text as the native build.
#define REZAZU_X512_EMULATED 1
#include "host/ResamplerKernels_avx512.cpp"
