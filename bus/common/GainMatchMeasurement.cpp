#include "bus/common/GainMatchMeasurement.h"

#include "bus/common/StageMath.h"

#include <algorithm>
#include <cmath>

namespace rezazu
{
using rezazu::dsp::finiteOrZero;
using rezazu::dsp::usableSampleRate;

namespace
{
/** Mean square of about -55 dBFS per channel sample: 10^-5.5. */
constexpr double gateMeanSquare = 3.162277660168379e-6;
} // namespace

void GainMatchMeasurement::prepare(double sampleRate, float lowestResultDb, float highestResultDb) noexcept
{
    const double fs = usableSampleRate(sampleRate);
    required = std::llround(0.65 * fs);
    timeout = std::llround(4.0 * fs);
    lowest = std::isfinite(lowestResultDb) ? lowestResultDb : -12.0f;
    highest = std::isfinite(highestResultDb) ? std::max(highestResultDb, lowest) : std::max(12.0f, lowest);
    // The switch state goes too: a host that prepares again during a
    // measurement (a new rate or block size, the start of a render) would
    // otherwise leave a switch that is still on with no measurement and no
    // edge to start one, and the switch would stay on for good.
    resetWithSwitch();
}

void GainMatchMeasurement::reset() noexcept
{
    measuring = false;
    clearSums();
}

void GainMatchMeasurement::resetWithSwitch() noexcept
{
    reset();
    active = false;
}

void GainMatchMeasurement::clearSums() noexcept
{
    drySum = outputSum = 0.0;
    counted = total = 0;
}

void GainMatchMeasurement::setSwitch(bool on) noexcept
{
    if (on && !active)
    {
        measuring = true;
        clearSums();
    }
    if (!on)
        measuring = false;
    active = on;
}

GainMatchMeasurement::Outcome GainMatchMeasurement::finish(Outcome outcome) noexcept
{
    measuring = false;
    return outcome;
}

GainMatchMeasurement::Outcome GainMatchMeasurement::measure(const float* const* dry, int numChannels, int numSamples,
                                                            double outputEnergy, float currentOutputDb) noexcept
{
    if (!measuring || numSamples <= 0 || numChannels <= 0)
        return Outcome::none;

    double dryEnergy = 0.0;
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const double v = finiteOrZero(dry[ch][i]);
            dryEnergy += v * v;
        }

    total += numSamples;
    if (dryEnergy > (double) numChannels * numSamples * gateMeanSquare)
    {
        drySum += dryEnergy;
        outputSum += std::isfinite(outputEnergy) ? outputEnergy : 0.0;
        counted += numSamples;
    }

    if (counted < required)
        return total >= timeout ? finish(Outcome::failed) : Outcome::none;

    if (drySum <= 1.0e-12 || outputSum <= 1.0e-12)
        return finish(Outcome::failed);

    const double proposal = 10.0 * std::log10(drySum / outputSum) + finiteOrZero((double) currentOutputDb);
    result = (float) std::clamp(proposal, (double) lowest, (double) highest);
    return finish(Outcome::succeeded);
}
} // namespace rezazu
