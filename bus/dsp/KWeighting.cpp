/*
 * Designs the two biquads of a loudness weighting for a given rate and turns stereo samples into
 * one weighted energy per sample. prepare() computes both stages in double, rounds them to float
 * and ends in reset(), so a new rate starts from empty filter memories. processEnergy() runs each
 * channel through the shelf and then the high-pass, and stores the memories back at the end so
 * that the next call continues the same signal.
 */
#include "KWeighting.h"

#include <cmath>

namespace rezazu::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;
} // namespace

KWeighting::Biquad KWeighting::shelfStage(double fs) noexcept
{
    const double K = std::tan(pi * 1681.974450955533 / fs);
    const double Q = 0.7071752369554196;
    const double Vh = 1.5848647011308556;
    const double Vb = 1.2587209302325617;
    const double a0 = 1.0 + K / Q + K * K;
    // These coefficients give a gain of 1 at DC and of Vh at half the sample rate: 1.585, or about
    // +4 dB.
    return {(Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
            2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0};
}

KWeighting::Biquad KWeighting::highPassStage(double fs) noexcept
{
    const double K = std::tan(pi * 38.13547087602444 / fs);
    const double Q = 0.5003270373238773;
    const double a0 = 1.0 + K / Q + K * K;
    return {1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0};
}

void KWeighting::prepare(double sampleRate) noexcept
{
    // Stored as float, as the framework's coefficients with a0 = 1 store them.
    const Biquad designs[2] = {shelfStage(sampleRate), highPassStage(sampleRate)};
    for (size_t s = 0; s < 2; ++s)
        for (size_t k = 0; k < 5; ++k)
            stages[s][k] = (float) designs[s][k];
    reset();
}

void KWeighting::reset() noexcept
{
    memories = {};
}

void KWeighting::processEnergy(const float* left, const float* right, double* energy, int n) noexcept
{
    const auto c = stages;
    auto m = memories;
    for (int i = 0; i < n; ++i)
    {
        const float kl = section(c[1], m[0][1], section(c[0], m[0][0], left[i]));
        const float kr = section(c[1], m[1][1], section(c[0], m[1][0], right[i]));
        energy[i] = (double) kl * kl + (double) kr * kr;
    }
    memories = m;
}
} // namespace rezazu::dsp
