#pragma once

// Shared check of RestorePrewarmedState: a model that has run audio and is
// then restored must answer every later input exactly as a freshly reset
// model does, and the restore itself must not allocate or lock.

#include "nam/dsp.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace rezazu::test
{
/** Loud noise: what a session plays before the pause. */
inline std::vector<float> loudNoise(std::size_t length, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    std::vector<float> x(length);
    for (auto& v : x)
        v = noise(random);
    return x;
}

/** What is played after the pause: silence first (the steady-input state
    counts), then programme, silence long enough to settle, programme again. */
inline std::vector<float> resumeSignal(std::uint32_t seed)
{
    std::vector<float> x(1024, 0.0f);
    const auto a = loudNoise(4000, seed);
    x.insert(x.end(), a.begin(), a.end());
    x.insert(x.end(), 14000, 0.0f);
    const auto b = loudNoise(2000, seed + 1);
    x.insert(x.end(), b.begin(), b.end());
    return x;
}

/** Runs a mono model over input in blocks of the given sizes, in turn, each
    limited to maxBlock. */
inline std::vector<float> runSplit(nam::DSP& model, const std::vector<float>& input, const std::vector<int>& sizes,
                                   int maxBlock)
{
    std::vector<float> in(input), out(input.size(), 0.0f);
    std::size_t at = 0, which = 0;
    while (at < in.size())
    {
        const int wanted = std::clamp(sizes[which++ % sizes.size()], 1, maxBlock);
        const int n = (int) std::min<std::size_t>((std::size_t) wanted, in.size() - at);
        float* ip = in.data() + at;
        float* op = out.data() + at;
        model.process(&ip, &op, n);
        at += (std::size_t) n;
    }
    return out;
}

/** Index of the first sample whose bits differ, or -1. */
inline long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i] && !(std::isnan(a[i]) && std::isnan(b[i])))
            return (long) i;
    return a.size() == b.size() ? -1 : (long) std::min(a.size(), b.size());
}

inline float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

/** Builds models with make() and prepares them with prepare(model,
    prewarmed): one fresh, two that then run loud noise, of which one is
    restored. The restored one must give exactly the fresh one's output for
    resumeSignal, the unrestored one must not (so the noise did reach the
    history). When prewarmed, the fresh model must also match, up to rounding,
    one prepared without prewarm that was then settled by running silence
    itself: the prewarmed state kept for restores is the settled state. */
inline void expectRestoreMatchesFresh(const std::function<std::unique_ptr<nam::DSP>()>& make,
                                      const std::function<void(nam::DSP&, bool)>& prepare, bool prewarmed, int maxBlock,
                                      const std::vector<int>& sizes)
{
    auto fresh = make();
    auto restored = make();
    auto stale = make();
    for (auto* model : {fresh.get(), restored.get(), stale.get()})
        prepare(*model, prewarmed);

    const auto before = loudNoise(9000, 11);
    runSplit(*restored, before, sizes, maxBlock);
    runSplit(*stale, before, sizes, maxBlock);
    {
        ScopedRealtimeCheck check;
        restored->RestorePrewarmedState();
        EXPECT_TRUE(check.counts().clean()) << "the restore allocated or locked";
    }

    const auto after = resumeSignal(21);
    const auto expected = runSplit(*fresh, after, sizes, maxBlock);
    const auto got = runSplit(*restored, after, sizes, maxBlock);
    const long at = firstDifference(got, expected);
    EXPECT_EQ(at, -1) << "first difference at sample " << at << ": " << (at >= 0 ? got[(std::size_t) at] : 0.0f)
                      << " instead of " << (at >= 0 ? expected[(std::size_t) at] : 0.0f) << "; largest difference "
                      << largestDifference(got, expected);

    // Without the restore the audio from before is still heard.
    const auto unrestored = runSplit(*stale, after, sizes, maxBlock);
    EXPECT_GT(largestDifference(unrestored, expected), 1.0e-4f);

    if (prewarmed)
    {
        auto settled = make();
        prepare(*settled, false);
        runSplit(*settled, std::vector<float>(20000, 0.0f), {maxBlock},
                 maxBlock); // longer than any receptive field here
        const auto reference = runSplit(*settled, after, sizes, maxBlock);
        float peak = 0.0f;
        for (float v : reference)
            peak = std::max(peak, std::abs(v));
        EXPECT_LT(largestDifference(expected, reference), 1.0e-4f * (1.0f + peak));
    }
}
} // namespace rezazu::test
