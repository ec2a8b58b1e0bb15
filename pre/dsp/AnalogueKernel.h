#pragma once

// The analogue stage over a block, for one character: included once by
// AnalogueKernel.cpp (portable) and once by AnalogueKernel_avx2.cpp (compiled
// for AVX2+FMA), each inside its own namespace. The chosen instance is picked
// at run time by AnalogueStage.

#include "pre/dsp/AnalogueShape.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace rezazu::pre
{
/** The signature every kernel instance has: channel pointers of the
    oversampled block (numChannels of them, at most 2), its length, the side
    pointers (or null), the block values. Returns the activity. */
using AnalogueKernel = float (*)(std::array<ChannelState, 2>& states, const AnalogueCoefficients& k,
                                 float* const* channels, int numChannels, int numSamples, float* const* side,
                                 const analogue::BlockValues& block) noexcept;

/** The eight kernel instances of each build, indexed by internal character. */
const AnalogueKernel* portableAnalogueKernels() noexcept;
const AnalogueKernel* avx2AnalogueKernels() noexcept;
} // namespace rezazu::pre

#ifdef REZAZU_ANALOGUE_KERNEL_NAMESPACE
namespace rezazu::pre::REZAZU_ANALOGUE_KERNEL_NAMESPACE
{
/** The lanes the shaping pass runs on in this build. */
using Lanes = REZAZU_ANALOGUE_KERNEL_LANES;

/** Stretches of this many samples go through the three passes together:
    the state pass (serial, both channels side by side, AnalogueStatePass.h),
    the shaping pass (no dependency between samples: it runs on vectors of
    samples) and the DC blocker pass. */
inline constexpr int stretch = 64;
static_assert(stretch % rezazu::dsp::laneCount<Lanes> == 0 && stretch % 8 == 0);

/** The moved state of a stretch of one channel, one array per field (the
    shaping pass loads whole vectors from them). Lanes past the stretch's end
    hold earlier, finite values and are never stored. */
struct Stretch
{
    alignas(32) float x[stretch];
    alignas(32) float levelEnvelope[stretch], peakHold[stretch], smoothedEnvelope[stretch], softCopy[stretch];
    alignas(32) float lowSecond[stretch], upperLowpass[stretch], lowEnvelope[stretch], upperEnvelope[stretch];
    alignas(32) float drivenEnvelope[stretch], drivenPeak[stretch], drivenLowSecond[stretch];
    alignas(32) float y[stretch], side[stretch];
};

inline Lanes loadLanes(const float* from) noexcept
{
    Lanes v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void storeLanes(float* to, Lanes v) noexcept
{
    std::memcpy(to, &v, sizeof v);
}

/** What the shaping reads of a stretch's moved state at sample j. */
template <int T>
inline analogue::Moved<Lanes> movedAt(const Stretch& w, int j) noexcept
{
    constexpr bool driven = T == transformerPair;
    return {loadLanes(w.levelEnvelope + j),
            loadLanes(w.peakHold + j),
            loadLanes(w.smoothedEnvelope + j),
            loadLanes(w.softCopy + j),
            loadLanes(w.lowSecond + j),
            loadLanes(w.upperLowpass + j),
            loadLanes(w.lowEnvelope + j),
            loadLanes(w.upperEnvelope + j),
            driven ? loadLanes(w.drivenEnvelope + j) : Lanes{},
            driven ? loadLanes(w.drivenPeak + j) : Lanes{},
            driven ? loadLanes(w.drivenLowSecond + j) : Lanes{}};
}
} // namespace rezazu::pre::REZAZU_ANALOGUE_KERNEL_NAMESPACE

#include "pre/dsp/AnalogueStatePass.h"

namespace rezazu::pre::REZAZU_ANALOGUE_KERNEL_NAMESPACE
{
/** The three passes over a block of NC channels (1 or 2; a single channel
    runs beside a silent second one in the state pass). */
template <int T, int NC>
float runChannels(std::array<ChannelState, 2>& states, const AnalogueCoefficients& k, float* const* channels,
                  int numSamples, float* const* side, const analogue::BlockValues& block) noexcept
{
    using namespace analogue;
    constexpr int lanes = rezazu::dsp::laneCount<Lanes>;
    constexpr float limit = analogueInputLimit;
    const float r = k.dcBlocker;
    float activity[NC] = {};

    StateLanes<T> state(states, k, block.settings.gain);
    const DriveRest drive = DriveRest::of<T, Lanes>(*block.tables);
    float x1[NC], z1[NC];
    BlockValues values[NC];
    for (int ch = 0; ch < NC; ++ch)
    {
        x1[ch] = states[(std::size_t) ch].dcInput;
        z1[ch] = states[(std::size_t) ch].dcOutput;
        values[ch] = block;
        values[ch].drive = &drive;
        values[ch].channelScale = T == transformerPair && ch == 1 ? 0.990832f : 1.0f;
    }
    Stretch work[NC]{};
    StateRows rows{};
    Control<Lanes> controls[stretch / lanes];
    Pending<Lanes> pending[stretch / lanes];

    for (int start = 0; start < numSamples; start += stretch)
    {
        const int len = std::min(stretch, numSamples - start);

        // The input, cleaned (no dependency between samples).
        for (int ch = 0; ch < NC; ++ch)
        {
            const float* in = channels[ch] + start;
            float* x = work[ch].x;
            for (int j = 0; j < len; ++j)
                x[j] = std::isfinite(in[j]) ? std::clamp(in[j], -limit, limit) : 0.0f;
        }

        // State pass: serial, both channels side by side in the lanes.
        for (int j = 0; j < len; ++j)
            state.advance(work[0].x[j], NC > 1 ? work[NC - 1].x[j] : 0.0f, rows, j);
        for (int j = 0; j < len; j += 8)
            rowsToStretches<T, NC>(rows, j, work);

        // Shaping pass, in three loops: the control values of every vector,
        // everything of the outputs but the top saturation, then that. No sample depends on another. A non-finite
        // output becomes 0 here, so everything after it stays finite.
        for (int ch = 0; ch < NC; ++ch)
        {
            auto& w = work[ch];
            for (int j = 0; j < len; j += lanes)
                controls[j / lanes] = control<T>(movedAt<T>(w, j), values[ch]);
            for (int j = 0; j < len; j += lanes)
            {
                Lanes sideValue;
                pending[j / lanes] =
                    signal<T>(loadLanes(w.x + j), movedAt<T>(w, j), controls[j / lanes], values[ch], sideValue);
                storeLanes(w.side + j, sideValue);
            }
            for (int j = 0; j < len; j += lanes)
            {
                const Lanes y = finish<T>(pending[j / lanes], *block.tables);
                storeLanes(w.y + j, select(lanesFinite(y), y, Lanes{}));
            }
        }

        // Activity, DC blocker (7 Hz) and output, the channels side by side.
        for (int j = 0; j < len; ++j)
            for (int ch = 0; ch < NC; ++ch)
            {
                const float y = work[ch].y[j];
                activity[ch] = std::max(activity[ch], std::abs(y - work[ch].x[j]));
                const float z = y - x1[ch] + r * z1[ch];
                x1[ch] = y;
                z1[ch] = z;
                channels[ch][start + j] = z;
            }
        if (side != nullptr)
            for (int ch = 0; ch < NC; ++ch)
                if (side[ch] != nullptr)
                    std::copy(work[ch].side, work[ch].side + len, side[ch] + start);
    }

    state.store(states, NC);
    float largest = 0.0f;
    for (int ch = 0; ch < NC; ++ch)
    {
        states[(std::size_t) ch].dcInput = x1[ch];
        states[(std::size_t) ch].dcOutput = z1[ch];
        largest = std::max(largest, activity[ch]);
    }
    return largest;
}

// Flattened: every helper is inlined here, so this file's instruction set
// never leaks into an out-of-line copy of a shared inline function.
template <int T>
__attribute__((flatten)) float runAnalogueBlock(std::array<ChannelState, 2>& states, const AnalogueCoefficients& k,
                                                float* const* channels, int numChannels, int numSamples,
                                                float* const* side, const analogue::BlockValues& block) noexcept
{
    if (numChannels >= 2)
        return runChannels<T, 2>(states, k, channels, numSamples, side, block);
    if (numChannels == 1)
        return runChannels<T, 1>(states, k, channels, numSamples, side, block);
    return 0.0f;
}

/** The eight instances, indexed by internal character. */
inline constexpr AnalogueKernel analogueKernels[characterCount] = {
    &runAnalogueBlock<0>, &runAnalogueBlock<1>, &runAnalogueBlock<2>, &runAnalogueBlock<3>,
    &runAnalogueBlock<4>, &runAnalogueBlock<5>, &runAnalogueBlock<6>, &runAnalogueBlock<7>,
};
} // namespace rezazu::pre::REZAZU_ANALOGUE_KERNEL_NAMESPACE
#endif
