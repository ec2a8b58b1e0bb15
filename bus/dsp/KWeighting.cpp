#include "KWeighting.h"

#include <cmath>

namespace rezazu::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

juce::dsp::IIR::Coefficients<float>::Ptr makeCoefficients(const KWeighting::Biquad& c)
{
    // The six-value constructor divides everything by a0: pass a0 = 1 so the
    // designed values are stored as they are.
    return new juce::dsp::IIR::Coefficients<float>((float) c[0], (float) c[1], (float) c[2], 1.0f, (float) c[3],
                                                   (float) c[4]);
}

juce::dsp::IIR::Coefficients<float>::Ptr passThrough()
{
    return new juce::dsp::IIR::Coefficients<float>(1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}
} // namespace

KWeighting::Biquad KWeighting::shelfStage(double fs) noexcept
{
    const double K = std::tan(pi * 1681.974450955533 / fs);
    const double Q = 0.7071752369554196;
    const double Vh = 1.5848647011308556;
    const double Vb = 1.2587209302325617;
    const double a0 = 1.0 + K / Q + K * K;
    return { (Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
             2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0 };
}

KWeighting::Biquad KWeighting::highPassStage(double fs) noexcept
{
    const double K = std::tan(pi * 38.13547087602444 / fs);
    const double Q = 0.5003270373238773;
    const double a0 = 1.0 + K / Q + K * K;
    return { 1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0 };
}

KWeighting::KWeighting()
{
    // Start from second-order coefficients so that the filters never resize
    // their state later.
    auto identity = passThrough();
    for (auto& c : channels)
    {
        c.shelf.coefficients = identity;
        c.highPass.coefficients = identity;
        c.shelf.reset();
        c.highPass.reset();
    }
}

void KWeighting::prepare(double sampleRate)
{
    const auto shelf = makeCoefficients(shelfStage(sampleRate));
    const auto highPass = makeCoefficients(highPassStage(sampleRate));
    for (auto& c : channels)
    {
        c.shelf.coefficients = shelf;
        c.highPass.coefficients = highPass;
    }
    reset();
}

void KWeighting::reset() noexcept
{
    for (auto& c : channels)
    {
        c.shelf.reset();
        c.highPass.reset();
    }
}
} // namespace rezazu::dsp
