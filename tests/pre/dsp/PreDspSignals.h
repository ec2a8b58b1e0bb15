#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace rezazu::test
{
/** A signal that walks the analogue stage through its states: silence, a
    swelling mix of a low and a high tone with a little noise, a loud burst
    with a fast attack, and a decay back to silence. level is the burst's
    peak; the swell stays about 10 dB below it. */
inline std::vector<float> analogueTestSignal(int n, double fs, float level, unsigned seed = 3)
{
    std::vector<float> x((size_t) n, 0.0f);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    constexpr double twoPi = 6.283185307179586;
    for (int i = n / 20; i < n; ++i)
    {
        const double t = i / fs;
        const double position = (double) i / n;
        double envelope = 0.3 * std::sin(3.14159 * position); // swell
        if (position > 0.45 && position < 0.7)
            envelope = 1.0; // burst
        else if (position >= 0.7)
            envelope *= std::exp(-(position - 0.7) * 30.0);
        const double tones = 0.7 * std::sin(twoPi * 110.0 * t) + 0.25 * std::sin(twoPi * 1700.0 * t + 0.3);
        x[(size_t) i] = (float) (level * envelope * (tones + 0.05 * noise(rng)));
    }
    return x;
}
} // namespace rezazu::test
