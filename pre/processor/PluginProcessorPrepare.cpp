// Preparing the PRE for a host rate and block size (the preparing thread,
// while no block runs).
#include "PluginProcessor.h"
#include "bus/common/StageMath.h"
#include "bus/common/StateReplacement.h"
#include "console/ConsoleStatus.h"

#include <cmath>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<double>;

/** A cookbook shelf (slope given as Q) at frequency f, or nullptr when it
    cannot be designed at this rate. Designed at most at 0.45 fs: above
    Nyquist the design has poles outside the unit circle. */
Coefficients::Ptr shelf(bool high, double f, double q, double gainDb, double fs)
{
    const double frequency = std::min(f, 0.45 * fs);
    if (!(frequency > 0.0) || !(q > 0.0))
        return nullptr;
    constexpr double twoPi = 6.283185307179586476925286766559;
    const double A = std::sqrt(std::pow(10.0, gainDb / 20.0));
    const double w = twoPi * frequency / fs;
    const double c = std::cos(w);
    const double beta = std::sin(w) * std::sqrt(A) / q;
    if (high)
        return new Coefficients(A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c),
                                A * ((A + 1) + (A - 1) * c - beta), (A + 1) - (A - 1) * c + beta,
                                2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - beta);
    return new Coefficients(A * ((A + 1) - (A - 1) * c + beta), 2 * A * ((A - 1) - (A + 1) * c),
                            A * ((A + 1) - (A - 1) * c - beta), (A + 1) + (A - 1) * c + beta,
                            -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - beta);
}

/** One character's tone stage: low or high shelf, frequency, Q, gain (dB). */
struct ToneStage
{
    enum Kind
    {
        pass,
        low,
        high,
        transformerHigh // min(0.31 fs, 12000) Hz
    } kind = pass;
    double frequency = 0, q = 1, gainDb = 0;
};

/** Stages 0 and 1 per internal character (2 and 3 always pass). */
const std::array<std::array<ToneStage, 2>, 8> toneTable{{
    {{{}, {}}},                                                                          // API 512c
    {{{ToneStage::low, 21.182, 1, 0.6232}, {ToneStage::high, 12591.6, 1, -1.3157}}},     // 1073
    {{{ToneStage::low, 30, 0.72, -0.15}, {}}},                                           // A-Designs P1
    {{{ToneStage::low, 30, 1, 0.2}, {ToneStage::high, 16000, 1, 0.24}}},                 // Electrodyne
    {{{ToneStage::low, 30, 1, 0.36}, {ToneStage::high, 13000, 1, 0.95}}},                // Great River
    {{{ToneStage::low, 95, 0.55, -0.14}, {ToneStage::transformerHigh, 0, 0.58, -0.14}}}, // Transformer pair
    {{{ToneStage::high, 15000, 0.7, 0.07}, {}}},                                         // Focusrite Red 1
    {{{ToneStage::low, 42, 0.72, 1.18}, {ToneStage::high, 9800, 0.62, 2.18}}},           // SSL 4000
}};
} // namespace

void RozuraZurAudioProcessor::prepareOversampling(int channels, int block)
{
    // P4: the analogue stage's oversampler (the factor follows the rate:
    // 8x below 88.2 kHz, 4x below 176.4 kHz, else 2x).
    analogueOversampler = std::make_unique<rezazu::pre::PreOversampler>(channels, preparedSampleRate, block);
    oversamplingFactor = (int) analogueOversampler->getOversamplingFactor();
    oversamplerLatency = analogueOversampler->getLatencyInSamples();

    // P5-P6: the round trip's response for the neural path.
    measureOversamplerKernel();
    if (kernelHistory.getNumChannels() != channels || kernelHistory.getNumSamples() != block + 255)
        kernelHistory.setSize(channels, block + 255);
    kernelHistory.clear();

    // P7: the side value's oversampler.
    sideOversampler = std::make_unique<rezazu::pre::PreOversampler>(channels, preparedSampleRate, block);
    oversampledRate = preparedSampleRate * oversamplingFactor;
}

void RozuraZurAudioProcessor::measureOversamplerKernel()
{
    constexpr int length = (int) std::tuple_size_v<decltype(oversamplerResponseKernel)>;
    rezazu::pre::PreOversampler probe(1, preparedSampleRate, length);
    juce::AudioBuffer<float> impulse(1, length);
    impulse.clear();
    impulse.setSample(0, 0, 1.0f);
    juce::dsp::AudioBlock<float> block(impulse);
    probe.processSamplesUp(block);
    probe.processSamplesDown(block);
    for (int i = 0; i < length; ++i)
        oversamplerResponseKernel[(size_t) i] = impulse.getSample(0, length - 1 - i);
}

void RozuraZurAudioProcessor::prepareToneFilters()
{
    const double fs = preparedSampleRate;
    const double w = juce::MathConstants<double>::twoPi * 1000.0 / fs;
    const double k = std::sin(w) / (double) 1.4142f;
    const Coefficients::Ptr passThrough =
        new Coefficients(1 + k, -2 * std::cos(w), 1 - k, 1 + k, -2 * std::cos(w), 1 - k);

    for (size_t internal = 0; internal < 8; ++internal)
        for (size_t stage = 0; stage < 4; ++stage)
        {
            Coefficients::Ptr design;
            if (stage < 2)
            {
                const auto& s = toneTable[internal][stage];
                if (s.kind == ToneStage::transformerHigh)
                    design = shelf(true, std::max(2.0f, std::min(0.31f * (float) fs, 12000.0f)), s.q, s.gainDb, fs);
                else if (s.kind != ToneStage::pass)
                    design = shelf(s.kind == ToneStage::high, s.frequency, s.q, s.gainDb, fs);
            }
            toneCoefficients[internal][stage] = design != nullptr ? design : passThrough;
        }

    for (size_t stage = 0; stage < 4; ++stage)
        toneFilters.setCoefficients((int) stage, toneCoefficients[0][stage]->getRawCoefficients());
    toneFilters.reset();
    toneCharacter = -1;
    toneStageCount = 0;
}

void RozuraZurAudioProcessor::loadNeuralModel(int choiceIndex)
{
    neuralModels.load(choiceIndex, preparedSampleRate, preparedBlockSize);
}

void RozuraZurAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // P1.
    withdrawConsoleContributions();

    // P2. Rate, block and channels.
    preparedSampleRate = rezazu::dsp::usableSampleRate(sampleRate);
    preparedBlockSize = juce::jmax(1, maximumExpectedSamplesPerBlock);
    preparedChannels = juce::jlimit(1, 2, getTotalNumInputChannels());
    neuralModels.resetLoadStates();
    const double fs = preparedSampleRate;
    const int B = preparedBlockSize;
    const int C = preparedChannels;

    // P3. The character played first.
    const int character = juce::jlimit(0, 7, (int) std::nearbyint(raw.model->load()));

    // P4-P7.
    prepareOversampling(C, B);

    // P9-P10. Every character's models; the latency covers all ready ones,
    // so a change of character never changes the reported latency.
    for (int choice = 0; choice < 8; ++choice)
        loadNeuralModel(choice);
    maxNeuralLatency = neuralModels.maxLatency();

    // P11. Alignment delays.
    totalLatency = (double) oversamplerLatency + maxNeuralLatency;
    const juce::dsp::ProcessSpec setup{fs, (juce::uint32) B, (juce::uint32) C};
    auto prepareDelay = [&setup](LinearDelay& delay, double samples)
    {
        delay.prepare(setup);
        delay.reset();
        delay.setDelay((float) juce::jlimit(0.0, (double) delay.getMaximumDelayInSamples(), samples));
    };
    prepareDelay(neuralLatencyDelayA, maxNeuralLatency);
    prepareDelay(neuralLatencyDelayB, maxNeuralLatency);
    prepareDelay(oversamplerLatencyDelay, oversamplerLatency);
    prepareDelay(totalLatencyDelay, totalLatency);
    prepareDelay(neuralBypassDelay, maxNeuralLatency);

    // P8 (with the wet latency of P11): the mixer starts at the current mix.
    dryWetMixer.prepare(fs, B, C, totalLatency);
    dryWetMixer.setMixImmediately(juce::jlimit(0.0f, 1.0f, raw.mix->load() * 0.01f));

    // P12. Work buffers; the side oversampler's block is remembered.
    for (auto* buffer : {&dryCopy, &neuralBuffer, &sideBuffer, &referenceBuffer, &neuralBypass})
    {
        if (buffer->getNumChannels() != C || buffer->getNumSamples() != B)
            buffer->setSize(C, B);
        buffer->clear();
    }
    blendRamp.setSize(2, B);
    {
        juce::dsp::AudioBlock<float> side(sideBuffer);
        sideOversampledBlock = sideOversampler->processSamplesUp(side);
        sideOversampler->reset();
    }

    // P13-P15.
    prepareToneFilters();
    lowCut.prepare(juce::jmax(fs, 8000.0), C);
    analogue.prepare(fs, oversampledRate);

    // P16-P17. Supply, sag, stereo ALIVE and PRE DRIVE, all aligned to T.
    supplySag.prepare(fs, B, C, totalLatency);
    aliveWidth.prepare(fs);
    preDrive.prepare(fs, B, totalLatency);

    // P18. Smoothers, gains, meters and the character switch.
    const auto reset = [fs](auto& smoother, double seconds, float value)
    {
        smoother.reset((int) std::floor(seconds * fs));
        smoother.setCurrentAndTargetValue(value);
    };
    reset(inputSmoother, 0.03, raw.input->load());
    reset(headroomSmoother, 0.04, raw.headroom->load());
    reset(textureSmoother, 0.04, raw.texture->load());
    reset(mixSmoother, 0.03, raw.mix->load() * 0.01f);
    const float outputDb = raw.output->load();
    outputGain = outputDb > -100.0f ? std::pow(10.0f, outputDb / 20.0f) : 0.0f;
    neuralDcState = {};
    levelMatch.prepare(fs, -24.0f, 12.0f);
    levelMatchDone.store(false);
    levelMatchResultOk.store(false);
    for (auto& meter : meterLevels)
        meter.store(0.0f);
    preLinkCount.store(0);
    currentCharacter = pendingCharacter = character;
    switchGain = 1.0f;
    switchStep = 1.0f / (float) juce::jmax(1, (int) std::lround(0.006 * fs));
    switchDirection = switchHold = 0;
    hasProcessed = false;
    // The chain rests once the input has been silent for half a second past
    // its latency (the DC blockers, the neural hold and the models' memories
    // have run out by then) and its output has fallen below -140 dBFS.
    restAfterSamples = (int) std::ceil(0.5 * fs + totalLatency);
    quietSamples = 0;
    lastOutputPeak = 0.0f;

    // P19. The neural path.
    const bool on =
        processingQuality() != 0 && neuralModels.loadState(character) == rezazu::pre::PreNeuralModels::ready;
    reset(neuralBlend, 0.12, on ? 1.0f : 0.0f);
    neuralActive = on;
    neuralHold = 0;
    offlineRenderStarts = true;
    neuralRuns = neuralFailureRamp = false;
    sideActive = kernelBypassActive = false;

    // P20. Latency.
    const int latency = (int) std::round(totalLatency);
    if (latency != getLatencySamples())
        setLatencySamples(latency);

    // P21. Aligned bypass, starting on the dry signal when the console's sole
    // BUS is in ORIGINAL.
    const bool original = rezazu::console::consoleBusState(connection).original;
    alignedBypass.prepare(fs, B, C, latency, !original);
    wasProcessing = !original;

    // An LV2 host learns the parameter values only from the plug-in: the
    // wrapper prepares once, right after instantiation.
    rezazu::statereplacement::announceParameterValues(*this);
}

void RozuraZurAudioProcessor::releaseResources()
{
    withdrawConsoleContributions();
}
