/*
 * Turns a stream of weighted sample energies into loudness over two sliding windows and a gated
 * long-term value. push() keeps running sums over one ring that is as long as the longer window,
 * and once per hop hands the mean of the shorter window to addGatingBlock(), which files it in a
 * histogram. integrated() gates and averages that histogram, and caches the result until another
 * block arrives. prepare() has to size the ring and bins first; until then push() drops its input.
 */
#include "LoudnessMeter.h"

#include "bus/common/StageMath.h"

#include <algorithm>
#include <cmath>

namespace rezazu::dsp
{
namespace
{
int roundedLength(double seconds, double sampleRate) noexcept
{
    return std::max(1, (int) std::lround(seconds * sampleRate));
}

float clampLufs(double lufs) noexcept
{
    return (float) std::clamp(lufs, -100.0, 12.0);
}

double energyToLufs(double meanEnergy) noexcept
{
    // The floor keeps the logarithm defined for silence, and for a running sum that rounding has
    // left slightly below zero; it reads as about -180.7 before clamping.
    return 10.0 * std::log10(std::max(meanEnergy, 1.0e-18)) - 0.691;
}
} // namespace

void LoudnessMeter::prepare(double sampleRate)
{
    const double fs = usableSampleRate(sampleRate);
    momentaryLen = roundedLength(0.4, fs);
    shortTermLen = roundedLength(3.0, fs);
    hop = roundedLength(0.1, fs);
    ring.assign((size_t) shortTermLen, 0.0);
    sums.assign((size_t) numBins, 0.0);
    counts.assign((size_t) numBins, 0);
    reset();
}

void LoudnessMeter::reset() noexcept
{
    std::fill(ring.begin(), ring.end(), 0.0);
    writeIndex = 0;
    total = 0;
    hopCounter = 0;
    momentarySum = 0.0;
    shortTermSum = 0.0;
    std::fill(sums.begin(), sums.end(), 0.0);
    std::fill(counts.begin(), counts.end(), std::int64_t{0});
    dirty = false;
    integratedValue = silentLufs;
}

void LoudnessMeter::push(double energy) noexcept
{
    push(&energy, 1);
}

void LoudnessMeter::push(const double* energies, int numSamples) noexcept
{
    if (ring.empty())
        return;

    // The windows' state in locals for the run.
    const auto size = (std::int64_t) ring.size();
    double* history = ring.data();
    auto w = writeIndex;
    auto pushed = total;
    int sinceHop = hopCounter;
    double momentary = momentarySum, shortTerm = shortTermSum;

    for (int i = 0; i < numSamples; ++i)
    {
        if (pushed >= momentaryLen)
        {
            // The sample leaving the short window sits momentaryLen slots back, wrapped round the
            // ring. At 48 kHz with w = 100: 100 - 19200 + 144000 = 124900.
            auto leaving = w - momentaryLen;
            if (leaving < 0)
                leaving += size;
            momentary -= history[leaving];
        }

        // The ring holds exactly shortTermLen samples, so the slot about to be overwritten is the
        // one leaving the long window. It must be subtracted before the new energy is stored.
        if (pushed >= shortTermLen)
            shortTerm -= history[w];

        const double energy = energies[i];
        const double e = (std::isfinite(energy) && energy > 0.0) ? energy : 0.0;
        history[w] = e;
        if (++w == size)
            w = 0;
        momentary += e;
        shortTerm += e;
        ++pushed;

        if (++sinceHop < hop)
            continue;
        sinceHop = 0;

        // Hops that end before the window has filled add no block. At 48 kHz the first comes with
        // the fourth hop, at sample 19200.
        if (pushed >= momentaryLen)
            addGatingBlock(momentary / momentaryLen);
    }

    writeIndex = w;
    total = pushed;
    hopCounter = sinceHop;
    momentarySum = momentary;
    shortTermSum = shortTerm;
}

void LoudnessMeter::addGatingBlock(double mean) noexcept
{
    const double lufs = energyToLufs(mean);
    if (lufs < -70.0)
        return;

    // A block at -23 LUFS lands in bin 4700; anything louder than the top bin is counted there.
    const auto bin = (int) std::clamp(std::nearbyint((lufs + 70.0) / 0.01), 0.0, (double) (numBins - 1));
    sums[(size_t) bin] += mean;
    counts[(size_t) bin] += 1;
    dirty = true;
}

float LoudnessMeter::windowLoudness(double sum, int length) noexcept
{
    return clampLufs(energyToLufs(sum / length));
}

float LoudnessMeter::momentary() const noexcept
{
    return total >= momentaryLen ? windowLoudness(momentarySum, momentaryLen) : silentLufs;
}

float LoudnessMeter::shortTerm() const noexcept
{
    return total >= shortTermLen ? windowLoudness(shortTermSum, shortTermLen) : silentLufs;
}

float LoudnessMeter::integrated() noexcept
{
    if (!dirty)
        return integratedValue;
    dirty = false;

    std::int64_t n = 0;
    double s = 0.0;
    for (int b = 0; b < numBins; ++b)
    {
        n += counts[(size_t) b];
        s += sums[(size_t) b];
    }

    if (n == 0)
    {
        integratedValue = silentLufs;
        return integratedValue;
    }

    // The relative gate lies 10 LU below the mean of the stored blocks, but not under -70. A mean
    // of -20 LUFS gives a gate of -30 and a first bin of 4000.
    const double gate = std::max(energyToLufs(s / (double) n) - 10.0, -70.0);
    const auto first = (int) std::clamp(std::ceil((gate + 70.0) / 0.01), 0.0, (double) (numBins - 1));

    std::int64_t gatedCount = 0;
    double gatedSum = 0.0;
    for (int b = first; b < numBins; ++b)
    {
        gatedCount += counts[(size_t) b];
        gatedSum += sums[(size_t) b];
    }

    integratedValue = gatedCount == 0 ? silentLufs : clampLufs(energyToLufs(gatedSum / (double) gatedCount));
    return integratedValue;
}
} // namespace rezazu::dsp
