#include "pre/dsp/ConsoleSupply.h"

#include <algorithm>
#include <cmath>

namespace rezazu::dsp
{
double ConsoleSupply::coefficient(double seconds) const noexcept
{
    return 1.0 - std::exp(-1.0 / (seconds * sampleRate));
}

void ConsoleSupply::prepare(double rate, int numChannels) noexcept
{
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
    character = k;
    drawAttack = coefficient(0.006);
    drawRelease = coefficient(drawReleaseSeconds[(size_t) k]);
    drawScale = drawScales[(size_t) k];
}

void ConsoleSupply::advance(float aliveDrive) noexcept
{
    supply += std::clamp(supplyTarget - supply, -supplySlew, supplySlew);
    sag = supply > 1.0 ? 1.0 + 5.0 * (supply - 1.0) * (supply - 1.0) : supply;

    const double a = std::isfinite(aliveDrive) ? std::clamp((double) aliveDrive, 0.0, 1.0) : 0.0;
    aliveFollower += std::clamp(a - aliveFollower, -aliveSlew, aliveSlew);

    othersSmoothed += othersSmoothing * (othersEnergy - othersSmoothed);

    double own = 0.0;
    for (int k = 0; k < channels; ++k)
        own += halfWaves[(size_t) k].positive + halfWaves[(size_t) k].negative;
    const double total = othersSmoothed + own;

    const double r = std::min(0.008 * total, 0.02);
    load += (r - load) * (r > load ? loadAttack : loadRelease);

    auto approach = [this](double& value, double target)
    { value += (target - value) * (target > value ? drawAttack : drawRelease); };
    for (int k = 0; k < channels; ++k)
    {
        const auto& h = halfWaves[(size_t) k];
        approach(draw[(size_t) k].positive, std::min(load + 1.015 * drawScale * h.positive, 0.075));
        approach(draw[(size_t) k].negative, std::min(load + 0.985 * drawScale * h.negative, 0.075));
    }

    ownDraw += ownSmoothing * ((total - othersSmoothed) - ownDraw);
}
} // namespace rezazu::dsp
