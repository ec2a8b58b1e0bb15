#pragma once

namespace rezazu::dsp
{
/** out[i] = tanh(in[i]) for n values (in and out may be the same array).
    Every value is computed the same way wherever it sits in the run (the
    vector lanes are independent and a short tail is padded to a full
    vector), so a signal gives the same result however it is split into
    blocks. Within a few units in the last place of std::tanh.

    x86-64 with the GNU C library: the library's vector maths (libmvec, four
    values per call); elsewhere std::tanh. noexcept, no allocation, safe on
    the audio thread. */
void tanhBlock(const float* in, float* out, int n) noexcept;
} // namespace rezazu::dsp
