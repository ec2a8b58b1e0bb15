#pragma once

// Stepping through the outputs of a polyphase run, shared by the vector
// forms of the resampler's loops (ResamplerKernels_*.cpp). Everything here
// has internal linkage: each instruction-set unit compiles its own copy, so
// the linker can never hand one unit's code to another.

#include "host/ResamplerKernels.h"

#include <cstddef>

namespace dsp::kernels
{
namespace
{
/** Window and row of the next output of a run. */
struct Cursor
{
    const float* ring;
    std::size_t mask;
    const float* filter;
    std::size_t stride;
    long start;
    long phase;
    long phaseStep;
    long phases;
    long startStep;

    explicit Cursor(const PolyphaseRun& run) noexcept
        : ring(run.ring), mask(run.mask), filter(run.filter), stride(run.stride), start(run.start),
          phase(run.phase), phaseStep(run.phaseStep), phases(run.phases), startStep(run.startStep)
    {
    }

    inline void advance() noexcept
    {
        phase += phaseStep;
        start += startStep;
        const bool wrap = phase >= phases;
        phase -= wrap ? phases : 0;
        start += wrap ? 1 : 0;
    }

    inline void next(const float*& window, const float*& coefficients) noexcept
    {
        window = ring + ((std::size_t) start & mask);
        coefficients = filter + (std::size_t) phase * stride;
        advance();
    }
};

/** A run with shifted tables (decimators): outputs until the first slot 0
    one at a time, then groups of four that read one window, then the rest
    one at a time. one(window, row) gives one output; four(window, rows, out)
    writes four, each summed exactly as one() would sum it, so an output does
    not depend on its place in the run. */
template <class One, class Four>
inline void runGroupedWith(const PolyphaseRun& run, float* out, std::size_t count, One one, Four four) noexcept
{
    Cursor cursor(run);
    const std::size_t stride = run.stride;
    const std::size_t phases = (std::size_t) run.phases;
    const std::size_t table = phases * stride;
    unsigned slot = run.slot;
    std::size_t i = 0;

    auto single = [&]()
    {
        const std::size_t phase = (std::size_t) cursor.phase;
        const long shift = run.shifts[slot * phases + phase];
        const float* w = cursor.ring + ((std::size_t) (cursor.start - shift) & cursor.mask);
        out[i] = one(w, cursor.filter + slot * table + phase * stride);
        cursor.advance();
        slot = (slot + 1) & 3u;
        ++i;
    };

    while (i < count && slot != 0)
        single();
    for (; i + 4 <= count; i += 4)
    {
        const float* w = cursor.ring + ((std::size_t) cursor.start & cursor.mask);
        const float* rows[4];
        for (std::size_t j = 0; j < 4; ++j)
        {
            rows[j] = cursor.filter + j * table + (std::size_t) cursor.phase * stride;
            cursor.advance();
        }
        four(w, rows, out + i);
    }
    while (i < count)
        single();
}
} // namespace
} // namespace dsp::kernels
