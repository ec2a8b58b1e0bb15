/*
 * Sums dry and output energy block by block while a measurement runs, then turns their ratio into
 * an output setting in dB. Blocks with too quiet a dry signal only advance the timeout. A run
 * starts when setSwitch() goes from off to on, and measure() ends it with a single success or
 * failure; the switch must go off and on again for another.
 */
#include "GainMatch.h"

#include "StageMath.h"

#include <algorithm>
#include <cmath>

namespace rezazu::bus
{
using rezazu::dsp::finiteOrZero;
using rezazu::dsp::usableSampleRate;

namespace
{
/** Mean square of about -55 dBFS per channel sample: 10^-5.5. */
constexpr double gateMeanSquare = 3.162277660168379e-6;
} // namespace

void GainMatch::prepare(double sampleRate) noexcept
{
    const double fs = usableSampleRate(sampleRate);
    required = std::llround(0.65 * fs);
    timeout = std::llround(4.0 * fs);
    reset();
}

void GainMatch::reset() noexcept
{
    measuring = false;
    clearSums();
}

void GainMatch::clearSums() noexcept
{
    drySum = outputSum = 0.0;
    counted = total = 0;
}

void GainMatch::setSwitch(bool on) noexcept
{
    if (on && ! active)
    {
        measuring = true;
        clearSums();
    }
    if (! on)
        measuring = false;
    active = on;
}

GainMatch::Outcome GainMatch::finish(Outcome outcome) noexcept
{
    measuring = false;
    return outcome;
}

GainMatch::Outcome GainMatch::measure(const float* dryLeft, const float* dryRight, int numSamples,
                                            double outputEnergy, float currentOutputDb) noexcept
{
    if (! measuring || numSamples <= 0)
        return Outcome::none;

    double dry = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double l = finiteOrZero(dryLeft[i]);
        const double r = finiteOrZero(dryRight[i]);
        dry += l * l + r * r;
    }

    total += numSamples;
    if (dry > 2.0 * numSamples * gateMeanSquare)
    {
        drySum += dry;
        outputSum += std::isfinite(outputEnergy) ? outputEnergy : 0.0;
        counted += numSamples;
    }

    // At 48 kHz this needs 31200 samples above the gate, and gives up once 192000 have passed
    // without them.
    if (counted < required)
        return total >= timeout ? finish(Outcome::failed) : Outcome::none;

    if (drySum <= 1.0e-12 || outputSum <= 1.0e-12)
        return finish(Outcome::failed);

    // Dry energy four times the output energy adds about 6 dB to the current setting, so the
    // result is an absolute value, not a change.
    const double proposal = 10.0 * std::log10(drySum / outputSum) + finiteOrZero((double) currentOutputDb);
    result = (float) std::clamp(proposal, -12.0, 12.0);
    return finish(Outcome::succeeded);
}
} // namespace rezazu::bus
