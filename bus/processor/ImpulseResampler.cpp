/*
 * Loads the embedded master-chain response and converts a response to another sample rate.
 * readMasterChainImpulse supplies the samples and their rate, which fit the first two arguments of
 * resampleImpulse. The resampler evaluates a windowed sinc around each output position and reports
 * the delay it adds.
 */
#include "ImpulseResampler.h"

#include "ImpulseResources.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace rezazu::bus
{
ResampledImpulse resampleImpulse(const juce::AudioBuffer<float>& source, double sourceRate, double targetRate)
{
    ResampledImpulse result;
    const int sourceLength = source.getNumSamples();
    if (sourceRate == targetRate || sourceRate <= 0.0 || targetRate <= 0.0)
    {
        result.buffer.makeCopyOf(source);
        return result;
    }

    // Source samples per output sample: 96000 to 48000 gives 2, with cutoff 0.458 of the source's
    // Nyquist frequency (22000 Hz), halfWidth 128, delay 64 and, for 4096 samples, length 2048 +
    // 128 + 1 = 2177.
    const double rho = sourceRate / targetRate;
    double cutoff = 1.0;
    if (rho > 1.0)
        cutoff = targetRate < 48000.0 ? 0.955 / rho : (11.0 / 12.0) / rho;
    const int halfWidth = rho > 1.0 ? (int) std::ceil(64.0 * rho) : 24;
    const int delay = (int) std::ceil(halfWidth / rho);
    const int length = (int) std::ceil(sourceLength / rho) + 2 * delay + 1;

    result.delay = delay;
    result.buffer.setSize(2, length);
    result.buffer.clear();

    const int sourceChannels = juce::jmin(2, source.getNumChannels());
    const double pi = juce::MathConstants<double>::pi;
    for (int k = 0; k < length; ++k)
    {
        // Output sample k = delay lands on source position 0; the earlier ones hold the kernel's
        // lead-in.
        const double t = rho * (double) (k - delay);
        const auto base = (long long) std::floor(t);
        double weightSum = 0.0;
        double acc[2] = {0.0, 0.0};
        for (long long j = base - halfWidth + 1; j <= base + halfWidth; ++j)
        {
            const double u = t - (double) j;
            if (std::abs(u) >= (double) halfWidth)
                continue;
            const double x = pi * cutoff * u;
            const double s = std::abs(x) < 1.0e-12 ? 1.0 : std::sin(x) / x;
            const double w = 0.42 + 0.5 * std::cos(pi * u / halfWidth) + 0.08 * std::cos(2.0 * pi * u / halfWidth);
            const double g = w * cutoff * s;
            // Weights count even where the source has no sample, so the ends fade as if surrounded
            // by silence.
            weightSum += g;
            if (j >= 0 && j < sourceLength)
                for (int ch = 0; ch < sourceChannels; ++ch)
                    acc[ch] += g * (double) source.getSample(ch, (int) j);
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            // Dividing by weightSum gives the kernel unit gain at DC. The factor rho keeps the
            // response's overall gain: at rho 2 half as many samples remain, each twice as large.
            // A mono source feeds both channels.
            const double value = weightSum != 0.0 ? rho * acc[juce::jmin(ch, sourceChannels - 1)] / weightSum : 0.0;
            result.buffer.setSample(ch, k, (float) value);
        }
    }
    return result;
}

juce::AudioBuffer<float> readMasterChainImpulse(double& sourceRate)
{
    juce::AudioBuffer<float> buffer(2, 4096);
    buffer.clear();
    // Set before the early returns, so a caller gets a usable rate with the silent buffer too.
    sourceRate = 96000.0;

    const auto resource = rezazu::impulse::find(rezazu::impulse::masterChainFileName);
    if (resource.data == nullptr)
        return buffer;

    juce::WavAudioFormat wav;
    // The stream reads the resource in place. createReaderFor takes it over and, with true,
    // deletes it even when opening fails.
    auto stream = std::make_unique<juce::MemoryInputStream>(resource.data, resource.size, false);
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.release(), true));
    if (reader == nullptr)
        return buffer;

    sourceRate = reader->sampleRate;
    // A mono file fills both channels.
    reader->read(&buffer, 0, 4096, 0, true, true);
    return buffer;
}
} // namespace rezazu::bus
