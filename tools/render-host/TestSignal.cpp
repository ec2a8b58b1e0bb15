/*
 * Builds a stereo test signal from 24 sine partials spaced evenly in pitch from 40 Hz up to at
 * most 12 kHz. Phases and gains come from a generator with a fixed seed, so equal arguments repeat
 * the same signal.
 */
#include "TestSignal.h"

#include <cmath>
#include <cstdint>

namespace rezazu::tools
{
juce::AudioBuffer<float> makeTestSignal(double sampleRate, int numSamples)
{
    juce::AudioBuffer<float> out(2, juce::jmax(0, numSamples));
    out.clear();
    // Keeps the highest partial well below half the sample rate; at 48000 Hz it is 9600 Hz.
    const double top = juce::jmin(12000.0, 0.2 * sampleRate);
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    auto next = [&state]()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return double(state >> 11) / 9007199254740992.0;
    };

    constexpr int partials = 24;
    for (int p = 0; p < partials; ++p)
    {
        const double f = 40.0 * std::pow(top / 40.0, p / double(partials - 1));
        const double phaseL = juce::MathConstants<double>::twoPi * next();
        const double phaseR = juce::MathConstants<double>::twoPi * next();
        // Each gain is 0.6 to 1.4 times 0.3/24, so a channel's partials cannot add up beyond 0.42.
        const double gainL = 0.3 / partials * (0.6 + 0.8 * next());
        const double gainR = 0.3 / partials * (0.6 + 0.8 * next());
        const double w = juce::MathConstants<double>::twoPi * f / sampleRate;
        auto* l = out.getWritePointer(0);
        auto* r = out.getWritePointer(1);
        for (int i = 0; i < numSamples; ++i)
        {
            l[i] += (float) (gainL * std::sin(w * i + phaseL));
            r[i] += (float) (gainR * std::sin(w * i + phaseR));
        }
    }
    return out;
}
} // namespace rezazu::tools
