// The engine's AVX-512 kernel source compiled a second time, against the
// portable emulation of the intrinsics, so the tests run the AVX-512 kernels
// on any processor (see nam/simd_x512.h). Same text as the native build.
#define REZAZU_X512_EMULATED 1
#include "nam/wavenet/a2_fast/kernels_avx512.cpp"
