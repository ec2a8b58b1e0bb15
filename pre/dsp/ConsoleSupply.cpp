/*
 * Turns the supply model's time constants into per-sample steps, so advancing a sample needs no
 * exponentials; prepare() falls back to character 0, so any other must be set again afterwards.
 */
#include "pre/dsp/ConsoleSupply.h"

#include <algorithm>
#include <cmath>

namespace rezazu::dsp
{
double ConsoleSupply::coefficient(double seconds) const noexcept
{
    // Share of the remaining distance covered per sample: 0.02 s at 48 kHz gives 1 - e^(-1/960),
    // about 0.00104.
    return 1.0 - std::exp(-1.0 / (seconds * sampleRate));
}

void ConsoleSupply::prepare(double rate, int numChannels) noexcept
{
    // Comes first because the steps below derive from it; clamp alone would let a NaN through.
    sampleRate = std::isfinite(rate) ? std::clamp(rate, 8000.0, 1536000.0) : 48000.0;
    channels = std::clamp(numChannels, 1, 2);
    supply = supplyTarget = sag = 1.0;
    supplySlew = 1.0 / (0.05 * sampleRate);
    aliveSlew = 1.0 / (0.01 * sampleRate);
    loadAttack = coefficient(0.055);
    loadRelease = coefficient(0.62);
    othersSmoothing = ownSmoothing = coefficient(0.02);
    character = 0;
    drawAttack = coefficient(0.006);
    drawRelease = coefficient(drawReleaseSeconds[0]);
    drawScale = drawScales[0];
    load = aliveFollower = othersEnergy = othersSmoothed = ownDraw = 0.0;
    halfWaves = {};
    draw = {};
}

void ConsoleSupply::setCharacter(int internal) noexcept
{
    const int k = std::clamp(internal, 0, 7);
    if (k == character)
        return;
    // The running load and draws stay untouched, so a change mid-signal causes no jump.
    character = k;
    drawAttack = coefficient(0.006);
    drawRelease = coefficient(drawReleaseSeconds[(size_t) k]);
    drawScale = drawScales[(size_t) k];
}

} // namespace rezazu::dsp
