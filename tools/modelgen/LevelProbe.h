#pragma once

// The level probe of the stand-in model files: a pink multitone at -18 dBFS
// RMS (48 equal sines, log-spaced from 30 Hz to 16 kHz, Schroeder phases),
// the same continuous signal at any sample rate, so a 48 kHz and a 96 kHz
// model are measured on the same content. The generator scales every network
// to its target gain on this probe; the level tests measure it the same way.
// Header-only.

#include <cmath>
#include <cstddef>
#include <vector>

namespace rezazu::reference
{
inline constexpr double kLevelProbeDb = -18.0;
inline constexpr int kLevelProbeTones = 48;
inline constexpr double kLevelProbeLowHz = 30.0;
inline constexpr double kLevelProbeHighHz = 16000.0;
/** The probe settles the network (its reach is 0.13 s at either rate), then
    the gain is measured over one second. */
inline constexpr double kLevelProbeSettleSeconds = 0.2;
inline constexpr double kLevelProbeMeasureSeconds = 1.0;

inline double levelProbeToneHz(int tone)
{
    return kLevelProbeLowHz
         * std::pow(kLevelProbeHighHz / kLevelProbeLowHz, (double) tone / (double) (kLevelProbeTones - 1));
}

/** Settling part followed by the measured part, at -18 dBFS RMS unless
    another level is given. */
inline std::vector<float> levelProbe(double sampleRate, double levelDb = kLevelProbeDb,
                                     double measureSeconds = kLevelProbeMeasureSeconds)
{
    constexpr double pi = 3.14159265358979323846;
    const auto length = (std::size_t) std::lround((kLevelProbeSettleSeconds + measureSeconds) * sampleRate);
    // Equal tones of amplitude a sum to an RMS of a * sqrt(tones / 2).
    const double amplitude = std::pow(10.0, levelDb / 20.0) * std::sqrt(2.0 / kLevelProbeTones);
    std::vector<double> sum(length, 0.0);
    for (int tone = 0; tone < kLevelProbeTones; ++tone)
    {
        const double w = 2.0 * pi * levelProbeToneHz(tone) / sampleRate;
        const double phase = pi * (double) tone * (double) tone / kLevelProbeTones;
        for (std::size_t t = 0; t < length; ++t)
            sum[t] += amplitude * std::sin(w * (double) t + phase);
    }
    return std::vector<float>(sum.begin(), sum.end());
}

inline std::size_t levelProbeMeasureStart(double sampleRate)
{
    return (std::size_t) std::lround(kLevelProbeSettleSeconds * sampleRate);
}

/** Gain in dB of output over input from sample `from` on. The output's mean
    over that span is removed first: a constant offset is not heard as level
    (the model host centres idle output, the processors block DC). */
inline double levelGainDb(const std::vector<float>& input, const std::vector<float>& output, std::size_t from)
{
    double mean = 0.0;
    for (std::size_t t = from; t < output.size(); ++t)
        mean += output[t];
    mean /= (double) (output.size() - from);
    double num = 0.0, den = 0.0;
    for (std::size_t t = from; t < output.size() && t < input.size(); ++t)
    {
        num += (output[t] - mean) * (output[t] - mean);
        den += (double) input[t] * input[t];
    }
    return 10.0 * std::log10(num / den);
}
} // namespace rezazu::reference
