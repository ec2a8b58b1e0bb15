#include "pre/dsp/PreMeters.h"

#include <algorithm>
#include <cmath>

namespace rezazu::pre
{
OutputLevels measureOutput(float* const* channelData, int numChannels, int numSamples) noexcept
{
    OutputLevels levels;
    for (int k = 0; k < numChannels; ++k)
        for (int i = 0; i < numSamples; ++i)
        {
            float& x = channelData[k][i];
            if (!std::isfinite(x))
                x = 0.0f;
            levels.peak = std::max(levels.peak, std::abs(x));
            levels.energy += (double) x * x;
        }
    return levels;
}

float peakOf(const float* const* channelData, int numChannels, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int k = 0; k < numChannels; ++k)
        for (int i = 0; i < numSamples; ++i)
            if (std::isfinite(channelData[k][i]))
                peak = std::max(peak, std::abs(channelData[k][i]));
    return peak;
}

void decayMeter(std::atomic<float>& meter, float factor, float value) noexcept
{
    const float old = meter.load(std::memory_order_acquire);
    const float decayed = std::isfinite(old) ? factor * old : 0.0f;
    const float v = std::isfinite(value) ? value : 0.0f;
    meter.store(std::max(decayed, v), std::memory_order_release);
}

float driveIndicator(int internal, const ChannelState* states, int numChannels, float headroomFactor,
                     float inputPush) noexcept
{
    auto smooth = [](double t)
    {
        t = std::clamp(t, 0.0, 1.0);
        return t * t * (3.0 - 2.0 * t);
    };
    const double headroom = std::isfinite(headroomFactor) ? headroomFactor : 0.0;
    const int c = std::max(numChannels, 0);

    if (internal == transformerPair)
    {
        double e2 = 0.0;
        if (c > 0)
            e2 = std::max(states[0].drivenEnvelope, states[c - 1].drivenEnvelope);
        const double l2 = e2 > 0.0 ? std::max(20.0 * std::log10(e2), -100.0) + 18.0 : -82.0;
        return (float) (smooth(l2 / 24.0) * (0.25 + 0.75 * headroom));
    }

    double e = 0.0;
    for (int k = 0; k < c; ++k)
        e = std::max(e, (double) states[k].levelEnvelope);
    const double level = e > 0.0 ? std::max(20.0 * std::log10(e), -120.0) + 15.0 : -105.0;
    const double x = level / 36.0 + headroom + (std::isfinite(inputPush) ? inputPush : 0.0);
    if (!(x >= 0.0))
        return 0.0f;
    return (float) smooth(4.0 * (std::min(x, 1.0) - 0.75));
}

void publishMeters(MeterLevels& meters, float inputPeak, float outputPeak, float activity, float drive) noexcept
{
    decayMeter(meters[inputPeakMeter], 0.88f, inputPeak);
    decayMeter(meters[outputPeakMeter], 0.88f, outputPeak);
    decayMeter(meters[activityMeter], 0.9f, activity);
    decayMeter(meters[driveMeter], 0.92f, drive);
}
} // namespace rezazu::pre
