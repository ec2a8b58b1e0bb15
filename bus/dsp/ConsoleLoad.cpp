#include "ConsoleLoad.h"

#include "bus/common/StageMath.h"

#include <algorithm>
#include <cmath>
#include <juce_audio_basics/juce_audio_basics.h>

namespace rezazu::bus
{
using rezazu::dsp::busSample;
using rezazu::dsp::c01;
using rezazu::dsp::smoothStep01;
using rezazu::dsp::usableSampleRate;

void ConsoleLoad::prepare(double newSampleRate, float character) noexcept
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    sampleRate = usableSampleRate(newSampleRate);
    length = std::max(1, (int) std::lround(0.01 * sampleRate));
    lowCoefficient = std::exp((float) (-twoPi * 140.0 / sampleRate));
    const double frameRate = sampleRate / length;
    rise = (float) std::exp(-1.0 / (frameRate * 0.055));
    fall = (float) std::exp(-1.0 / (frameRate * 0.62));
    reset(character);
}

void ConsoleLoad::reset(float character) noexcept
{
    clearFrame();
    lowLeft = lowRight = 0.0f;
    activityValue = 0.0f;
    link = 0.0f;
    effective = 0.0f;
    characterValue = std::isfinite(character) ? std::clamp(character, 0.0f, 2.0f) : 0.0f;
}

InputLevels ConsoleLoad::analyseInput(const float* left, const float* right, int numSamples) noexcept
{
    InputLevels levels;
    if (numSamples <= 0)
        return levels;

    juce::ScopedNoDenormals noDenormals;
    double energy = 0.0, lowEnergy = 0.0;
    const float c = lowCoefficient;
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = busSample(left[i]);
        const float r = busSample(right[i]);
        lowLeft = l + c * (lowLeft - l);
        lowRight = r + c * (lowRight - r);

        const double l2 = (double) l * l, r2 = (double) r * r;
        levels.energyLeft += l2;
        levels.energyRight += r2;
        energy += l2 + r2;
        lowEnergy += (double) lowLeft * lowLeft + (double) lowRight * lowRight;

        levels.peakLeft = std::max(levels.peakLeft, std::abs(l));
        levels.peakRight = std::max(levels.peakRight, std::abs(r));
    }
    levels.peak = std::max(levels.peakLeft, levels.peakRight);

    // A frame that would begin with digital silence while the analysis has
    // nothing in it (see updateActivity) may not begin at all.
    silentStart = fill == 0 && energy == 0.0 && lowEnergy == 0.0;
    frameEnergy += energy;
    frameLowEnergy += lowEnergy;
    framePeak = std::max(framePeak, levels.peak);
    fill += numSamples;
    return levels;
}

void ConsoleLoad::setLink(float rawLink, int numSamples) noexcept
{
    link = c01(rawLink);
    if (std::isfinite(rawLink) && numSamples > 0)
        frameLinkSum += (double) numSamples * rawLink;
}

float ConsoleLoad::updateActivity(float load) noexcept
{
    const float before = activityValue;
    if (silentStart && activityValue == 0.0f && frameLinkSum == 0.0)
    {
        // Digital silence with the activity at rest and no mix link: the
        // frame would evaluate to the same rest, so it does not start. The
        // frames begin again with the first sound, wherever the host's
        // stream stood, and a render does not depend on how much silence
        // the host played before it.
        clearFrame();
    }
    else if (fill >= length)
        evaluateFrame();
    effective = (std::isfinite(load) ? load : 0.0f) * (0.22f + 0.78f * before);
    return effective;
}

void ConsoleLoad::evaluateFrame() noexcept
{
    // The frame normally holds exactly one frame length; a caller that overran
    // it is averaged over what it actually delivered.
    const double n = std::max(fill, 1);
    const float rms = (float) std::sqrt(frameEnergy / (2.0 * n));
    const float rmsDb = rms > 0.0f ? std::max(20.0f * std::log10(rms), -100.0f) : -100.0f;
    const float r = std::max(rms, 1.0e-5f);

    const float a = smoothStep01((rmsDb + 34.0f) / 28.0f);
    const float lowRms = (float) std::sqrt(frameLowEnergy / (2.0 * n));
    const float b = smoothStep01((lowRms / r - 0.08f) / 0.75f);
    const float c = smoothStep01((framePeak / r - 1.4f) / 3.8f);
    const float meanLink = (float) (frameLinkSum / n);
    const float target = c01(0.68f * a + 0.2f * a * b + 0.12f * c + 0.08f * meanLink);

    const float k = target > activityValue ? rise : fall;
    activityValue = target + (activityValue - target) * k;
    clearFrame();
}

void ConsoleLoad::clearFrame() noexcept
{
    fill = 0;
    frameEnergy = frameLowEnergy = frameLinkSum = 0.0;
    framePeak = 0.0f;
    silentStart = false;
}

float ConsoleLoad::smoothCharacter(float choice, int numSamples) noexcept
{
    if (! std::isfinite(choice) || numSamples <= 0)
        return characterValue;
    const float k = (float) std::exp(-numSamples / (0.07 * sampleRate));
    characterValue = choice + (characterValue - choice) * k;
    return characterValue;
}
} // namespace rezazu::bus
