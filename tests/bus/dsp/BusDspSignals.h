#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>
#include <vector>

namespace rezazu::test
{
/** Amplitude and delay (in samples) of a sine of angular frequency w found in
    y[first .. first + count), where the input was sin(w * i) at index i.
    count must hold a whole number of periods. */
struct SineFit
{
    double amplitude = 0.0;
    double delay = 0.0;
};

inline SineFit fitSine(const float* y, int first, int count, double w)
{
    double a = 0.0, b = 0.0;
    for (int i = first; i < first + count; ++i)
    {
        a += y[i] * std::sin(w * i);
        b += y[i] * std::cos(w * i);
    }
    a *= 2.0 / count;
    b *= 2.0 / count;
    return {std::sqrt(a * a + b * b), std::atan2(-b, a) / w};
}

/** Power of bin `bin` of an N-point DFT of x (rectangular window), relative
    to a full-scale sine: 1 for a unit sine on that bin. */
inline double binPower(const float* x, int n, int bin)
{
    const double w = juce::MathConstants<double>::twoPi * bin / n;
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        re += x[i] * std::cos(w * i);
        im += x[i] * std::sin(w * i);
    }
    return (re * re + im * im) * 4.0 / ((double) n * n);
}

inline double powerDb(double power)
{
    return 10.0 * std::log10(std::max(power, 1e-30));
}

/** Random split points: block sizes 1..maxBlock that add up to total. */
inline std::vector<int> randomSplits(int total, int maxBlock, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> size(1, maxBlock);
    std::vector<int> sizes;
    for (int done = 0; done < total;)
    {
        const int s = std::min(size(rng), total - done);
        sizes.push_back(s);
        done += s;
    }
    return sizes;
}

/** A stereo programme-like test signal: two sines, a little noise, a slow
    swell. */
inline juce::AudioBuffer<float> programme(int n, double fs, float level, unsigned seed = 7)
{
    juce::AudioBuffer<float> b(2, n);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs;
        const float swell = (float) (0.6 + 0.4 * std::sin(juce::MathConstants<double>::twoPi * 1.3 * t));
        const float l = (float) (0.6 * std::sin(juce::MathConstants<double>::twoPi * 110.0 * t) +
                                 0.3 * std::sin(juce::MathConstants<double>::twoPi * 2300.0 * t));
        const float r = (float) (0.6 * std::sin(juce::MathConstants<double>::twoPi * 164.0 * t) +
                                 0.3 * std::sin(juce::MathConstants<double>::twoPi * 5100.0 * t));
        b.setSample(0, i, level * swell * (l + 0.05f * noise(rng)));
        b.setSample(1, i, level * swell * (r + 0.05f * noise(rng)));
    }
    return b;
}
} // namespace rezazu::test
