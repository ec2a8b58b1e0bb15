// Preparing the BUS for a host rate and block size.
#include "ImpulseResampler.h"
#include "PluginProcessor.h"

#include <cmath>

void DuzavuRevAudioProcessor::prepareImpulseResponse(int blockSize, int channels)
{
    double sourceRate = 96000.0;
    auto source = rezazu::bus::readMasterChainImpulse(sourceRate);
    auto resampled = rezazu::bus::resampleImpulse(source, sourceRate, preparedSampleRate);

    impulseResponse.loadImpulseResponse(std::move(resampled.buffer), preparedSampleRate, juce::dsp::Convolution::Stereo::yes,
                                        juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    impulseResponse.prepare({ preparedSampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
    impulseResponse.reset();
    impulseLatency = (float) (resampled.delay + impulseResponse.getLatency());
}

void DuzavuRevAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int block = juce::jmax(1, maximumExpectedSamplesPerBlock);
    preparedSampleRate = std::isfinite(sampleRate) ? juce::jlimit(8000.0, 768000.0, sampleRate) : 48000.0;
    const int channels = juce::jmax(1, getTotalNumInputChannels());
    preparedBlockSize = block;

    oversamplingLatency = 0.0f;
    modelLatency = 0.0f;

    prepareImpulseResponse(block, channels);

    const juce::dsp::ProcessSpec spec { preparedSampleRate, (juce::uint32) block, (juce::uint32) channels };
    for (auto* delay : { &modelAlignDelay, &impulseAlignDelay, &oversamplingAlignDelay })
    {
        delay->prepare(spec);
        delay->reset();
    }
    modelAlignDelay.setDelay(juce::jlimit(0.0f, 1024.0f, modelLatency));
    impulseAlignDelay.setDelay(juce::jlimit(0.0f, 1024.0f, impulseLatency));
    oversamplingAlignDelay.setDelay(juce::jlimit(0.0f, 1024.0f, oversamplingLatency));

    const float total = modelLatency + impulseLatency + oversamplingLatency;
    const int latency = (int) std::nearbyint(total);
    if (latency != getLatencySamples())
        setLatencySamples(latency);

    const bool original = consoleOriginal.load();
    alignedBypass.prepare(preparedSampleRate, block, channels, latency, ! original);
    wasProcessing = ! original;

    for (auto* buffer : { &impulseDryBuffer, &impulseWetBuffer, &modelDryBuffer, &modelBuffer, &saturationBuffer })
    {
        buffer->setSize(juce::jmax(2, channels), block, false, true, false);
        buffer->clear();
    }

    const auto reset = [this](auto& smoother, double seconds, float value)
    {
        smoother.reset((int) std::floor(seconds * preparedSampleRate));
        smoother.setCurrentAndTargetValue(value);
    };
    reset(driveSmoother, 0.05, raw.drive->load() * 0.01f);
    reset(loadSmoother, 0.08, raw.load->load() * 0.01f);
    reset(ironSmoother, 0.06, raw.iron->load() * 0.01f);

    frameLength = juce::jmax(1, (int) std::lround(0.01 * preparedSampleRate));
    frameFill = 0;

    loudnessMomentary.store(-100.0f);
    loudnessShortTerm.store(-100.0f);
    loudnessIntegrated.store(-100.0f);
    maxPeakHold.store(0.0f);
    meterResetRequest.store(false);
}

void DuzavuRevAudioProcessor::releaseResources()
{
    // A BUS holds no telemetry slot and its directory slot is a BUS slot:
    // there is no audio-side console word to withdraw.
}
