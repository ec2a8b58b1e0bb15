// Preparing the BUS for a host rate and block size (the preparing thread,
// while no block runs).
#include "ImpulseResampler.h"
#include "ModelResources.h"
#include "PluginProcessor.h"
#include "bus/common/StateReplacement.h"
#include "console/ConsoleStatus.h"

#include <cmath>

void DuzavuRevAudioProcessor::prepareImpulseResponse(int blockSize)
{
    double sourceRate = 96000.0;
    auto source = rezazu::bus::readMasterChainImpulse(sourceRate);
    auto resampled = rezazu::bus::resampleImpulse(source, sourceRate, preparedSampleRate);

    // Stereo response, used as read and resampled: neither trimmed nor
    // normalised. The convolution adds no latency.
    const int partition = juce::jlimit(16, impulsePartitionSize, juce::nextPowerOfTwo(blockSize));
    impulseResponse.prepare(resampled.buffer, partition);
    impulseLatency = (float) resampled.delay;
}

void DuzavuRevAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // 1. Rate, block and channels.
    const int block = juce::jmax(1, maximumExpectedSamplesPerBlock);
    preparedSampleRate = std::isfinite(sampleRate) ? juce::jlimit(8000.0, 768000.0, sampleRate) : 48000.0;
    const int channels = juce::jmax(1, getTotalNumInputChannels());
    preparedBlockSize = block;

    // 2-4. The 4x oversampler and the oversampled stage.
    oversampling = std::make_unique<rezazu::dsp::BusOversampling>(channels, block);
    saturation.prepare(preparedSampleRate);

    // 5-6. Transformer models.
    const auto high = rezazu::resources::findModel("RozuraZurTransformerAtomic96A2.nam");
    const auto normal = rezazu::resources::findModel("TransformerNormal48.nam");
    transformer.prepareSet(0, preparedSampleRate, block, high.data(), high.size(), normal.data(), normal.size(),
                           "M600-ST transformer", true);
    const auto& models = transformer.set(0);
    modelLatency = models.ready ? (float) models.latency : 0.0f;
    oversamplingLatency = oversampling->getLatencyInSamples();

    // 7-10. Master-chain impulse response.
    prepareImpulseResponse(block);

    // 11. Alignment delays.
    const juce::dsp::ProcessSpec processSpec{preparedSampleRate, (juce::uint32) block, (juce::uint32) channels};
    for (auto* delay : {&modelAlignDelay, &impulseAlignDelay, &oversamplingAlignDelay})
    {
        delay->prepare(processSpec);
        delay->reset();
    }
    modelAlignDelay.setDelay(juce::jlimit(0.0f, 1024.0f, modelLatency));
    impulseAlignDelay.setDelay(juce::jlimit(0.0f, 1024.0f, impulseLatency));
    oversamplingAlignDelay.setDelay(juce::jlimit(0.0f, 1024.0f, oversamplingLatency));

    // 12. Total latency (ties to even).
    const float total = modelLatency + impulseLatency + oversamplingLatency;
    const int latency = (int) std::nearbyint(total);
    if (latency != getLatencySamples())
        setLatencySamples(latency);

    // 13. Initial A/B decision.
    const bool original = rezazu::console::consoleBusState(connection).original;

    // 14. Aligned bypass.
    alignedBypass.prepare(preparedSampleRate, block, channels, latency, !original);
    wasProcessing = !original;

    // 15. Work buffers (two channels: the chain is stereo).
    for (auto* buffer : {&impulseDryBuffer, &impulseWetBuffer, &modelDryBuffer, &modelBuffer, &saturationBuffer})
    {
        buffer->setSize(juce::jmax(2, channels), block, false, true, false);
        buffer->clear();
    }

    // 16-17. Filters, loudness windows and meters.
    sweet.prepare(preparedSampleRate, raw.sweet->load() > 0.5f, raw.sweetamount->load());
    outputStage.prepare(preparedSampleRate, raw.output->load());

    // 18. Smoothers.
    const auto reset = [this](auto& smoother, double seconds, float value)
    {
        smoother.reset((int) std::floor(seconds * preparedSampleRate));
        smoother.setCurrentAndTargetValue(value);
    };
    reset(driveSmoother, 0.05, raw.drive->load() * 0.01f);
    reset(loadSmoother, 0.08, raw.load->load() * 0.01f);
    reset(ironSmoother, 0.06, raw.iron->load() * 0.01f);

    // 19. Frame analysis, glue, alive and character.
    consoleLoad.prepare(preparedSampleRate, raw.character->load());
    glue.prepare(preparedSampleRate, raw.glue->load() * 0.01f);

    // 20. Meters and gain match.
    gainMatch.prepare(preparedSampleRate);
    loudnessMomentary.store(-100.0f);
    loudnessShortTerm.store(-100.0f);
    loudnessIntegrated.store(-100.0f);
    maxPeakHold.store(0.0f);
    meterResetRequest.store(false);

    // An LV2 host learns the parameter values only from the plug-in: the
    // wrapper prepares once, right after instantiation.
    rezazu::statereplacement::announceParameterValues(*this);
}

void DuzavuRevAudioProcessor::releaseResources()
{
    // A BUS holds no telemetry slot and its directory slot is a BUS slot:
    // there is no audio-side console word to withdraw.
}
