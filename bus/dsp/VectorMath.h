#pragma once

namespace rezazu::dsp
{
/** Block forms of a few <cmath> functions for the stages' per-sample loops.

    out[i] = tanh(in[i]) for n values (in and out may be the same array).
    Every value is computed the same way wherever it sits in the run (the
    vector lanes are independent and a short tail is padded to a full
    vector), so a signal gives the same result however it is split into
    blocks. Within a few units in the last place of std::tanh.

    x86-64 with the GNU C library: the library's vector maths (libmvec, four
    values per call); elsewhere std::tanh. noexcept, no allocation, safe on
    the audio thread. */
void tanhBlock(const float* in, float* out, int n) noexcept;

/** out[i] = 10 to the power in[i], the same way (std::pow(10, x) elsewhere). */
void exp10Block(const float* in, float* out, int n) noexcept;

/** out[i] = log10(in[i]), the same way (std::log10 elsewhere). */
void log10Block(const float* in, float* out, int n) noexcept;

/** out[i] = sin(in[i]) in double precision, the same way (two values per
    call; std::sin elsewhere). */
void sinBlock(const double* in, double* out, int n) noexcept;
} // namespace rezazu::dsp
