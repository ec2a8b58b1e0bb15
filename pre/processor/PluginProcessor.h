#pragma once

#include "PreBlockValues.h"
#include "PreDrive.h"
#include "PreNeuralModels.h"
#include "host/AlignDelay.h"
#include "bus/common/AlignedBypass.h"
#include "bus/common/GainMatchMeasurement.h"
#include "console/Connection.h"
#include "pre/dsp/AnalogueStage.h"
#include "pre/dsp/DryWetMix.h"
#include "pre/dsp/MusicalLowCut.h"
#include "pre/dsp/PreMeters.h"
#include "pre/dsp/PreMixLinkRegistry.h"
#include "pre/dsp/PreOversampler.h"
#include "pre/dsp/StereoAlive.h"
#include "pre/dsp/SupplySag.h"
#include "pre/dsp/ToneFilterBank.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace rezazu::mixlink
{
struct Reading;
}

/** The audio processor of the preamp plug-in DADIRO ZIR ("PRE - DezezaDodar"):
    eight measured preamp characters, each an oversampled analogue stage with
    its NORMAL and HIGH neural models beside it (ECO is the analogue path
    alone), the console supply, PRE DRIVE and PRE ALIVE from the console's
    BUS, low cut, dry/wet mix, gain match and meters.

    Threads:
    - message thread: constructor, destructor, createEditor, program calls,
      get/setStateInformation, timerCallback, setMixLinkEnabledFromUi;
      updateTrackProperties from any host thread (it takes the connection's
      mutex);
    - the host's preparing thread (no block running): prepareToPlay,
      releaseResources, loadNeuralModel;
    - audio thread: processBlock, processBlockBypassed and everything they
      call. The audio path takes no lock, allocates nothing and does no file
      I/O; values cross threads only through the atomics below, the
      parameter tree's atomic values and the console words.

    The editor holds a reference to the processor and reads and writes the
    public shared members directly. */
class RozuraZurAudioProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    RozuraZurAudioProcessor();
    ~RozuraZurAudioProcessor() override;

    const juce::String getName() const override { return "PRE - DezezaDodar"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.18; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    /** Why the last setStateInformation call changed nothing (empty after a
        restore that succeeded). Message thread. */
    const juce::String& getLastStateRestoreError() const noexcept { return lastStateRestoreError; }

    void updateTrackProperties(const TrackProperties& properties) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    /** Prepares the quality model set of character choiceIndex (0..7) unless
        its load state is not idle; the result is the load state. Only
        prepareToPlay calls it. */
    void loadNeuralModel(int choiceIndex);

    /** The block entry of both processBlock and processBlockBypassed. */
    void processBlockWithSupplyInput(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                     const rezazu::mixlink::Reading* reading, bool bypassed) noexcept;

    /** The PRE chain on one sub-block (1 or 2 channels, at most the prepared
        block size), in place. consoleLinkFlag gates the telemetry write. */
    void processMainBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                          const rezazu::mixlink::Reading* reading, bool consoleLinkFlag) noexcept;

    /** 0 ECO, 1 NORMAL, 2 HIGH: offline "bounceQuality"; in real time ECO
        while "eco" is on, else "realtimeQuality". */
    int processingQuality() const noexcept;

    /** MIX LINK switched from the interface: every PRE of this instance's
        console in the process takes the new state. Does nothing without a
        console. Message thread. */
    void setMixLinkEnabledFromUi(bool enabled);

    // Shared with the editor and the timer --------------------------------
    std::atomic<std::int32_t> levelMatchCompletions{0};
    std::atomic<bool> levelMatchSucceeded{false};
    std::atomic<bool> followHelp{false};
    std::atomic<std::int32_t> helpLanguage{0};

    /** Console membership; its discovery record holds modelLinkIndex and
        modelHold. The editor's console panels use it directly. */
    rezazu::console::Connection connection{false};

    juce::AudioProcessorValueTreeState parameters;

    /** Input peak, output peak, analogue-stage activity, drive indicator. */
    rezazu::pre::MeterLevels meterLevels{};
    /** Fresh mix-link telemetry slots of the console. */
    std::atomic<std::int32_t> preLinkCount{0};

    /** This instance's slot in the process-wide mix-link registry (index -1
        when the registry was full) and its token. */
    rezazu::pre::PreMixLinkRegistry::Membership mixLinkSlot;

    /** Set by setStateInformation; the audio thread clears the level-match
        state at its next block. */
    std::atomic<bool> resetRequest{false};
    /** A finished level-match measurement for the timer: the result (dB),
        whether it is valid, and that it waits. */
    std::atomic<float> levelMatchResultDb{0.0f};
    std::atomic<bool> levelMatchResultOk{false};
    std::atomic<bool> levelMatchDone{false};

    // Read-outs for tests, tools and the timer -------------------------------
    /** One tick of the 33 ms timer's work (message thread). */
    void timerTick() { timerCallback(); }
    double getPreparedSampleRate() const noexcept { return preparedSampleRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }
    int getOversamplingFactor() const noexcept { return oversamplingFactor; }
    float getOversamplerLatency() const noexcept { return oversamplerLatency; }
    int getMaxNeuralLatency() const noexcept { return maxNeuralLatency; }
    /** The choice index played now and whether the neural path is on. */
    int getCurrentCharacter() const noexcept { return currentCharacter; }
    bool isNeuralActive() const noexcept { return neuralActive; }
    float getNeuralBlend() const noexcept { return neuralBlend.getCurrentValue(); }
    /** The tone filter design of an internal character and stage. */
    const juce::dsp::IIR::Coefficients<double>& getToneCoefficients(int internal, int stage) const noexcept
    {
        return *toneCoefficients[(size_t) internal][(size_t) stage];
    }
    rezazu::pre::PreNeuralModels& getNeuralModels() noexcept { return neuralModels; }
    /** Whether the last block found a usable console with exactly one BUS. */
    bool isConsoleLinkOk() const noexcept { return consoleLinkOk; }
    /** PRE DRIVE (dB) and PRE ALIVE (factor) the last block took from its
        console's sole live BUS: 0 dB and 1 without one. Like
        isConsoleLinkOk, read on the audio thread or while no block runs. */
    float getConsolePreDrive() const noexcept { return tonePreDriveDb; }
    float getConsolePreAlive() const noexcept { return toneAliveAmount; }

private:
    juce::String lastStateRestoreError;

    void timerCallback() override;

    /** Step W: the audio thread's console contributions withdrawn (telemetry
        slot inactive, directory acknowledgement 0). */
    void withdrawConsoleContributions() noexcept;

    /** Forgets the histories of the chain so that processing resumes from
        silence rather than from audio before a pause. Audio thread. */
    void clearChainHistory() noexcept;

    // Preparation steps.
    void prepareOversampling(int channels, int block);
    void measureOversamplerKernel();
    void prepareToneFilters();

    // Main block steps (audio thread).
    using BlockValues = rezazu::pre::BlockValues;
    void chooseCharacter(int requested) noexcept;
    float applyInputAndDrive(juce::AudioBuffer<float>& buffer, int c, int n) noexcept;
    void makeReference(const juce::AudioBuffer<float>& buffer, int c, int n, float mix) noexcept;
    bool decideNeuralPath(const juce::AudioBuffer<float>& buffer, int c, int n, int quality) noexcept;
    void applyToneFilters(juce::AudioBuffer<float>& buffer, int c, int n, int internal) noexcept;
    float runAnalogueStage(juce::AudioBuffer<float>& buffer, int c, int n, const BlockValues& v) noexcept;
    float runNeuralPath(juce::AudioBuffer<float>& buffer, int c, int n, const BlockValues& v) noexcept;
    void filterNeuralPath(int c, int n, int internal) noexcept;
    void applyCharacterFade(juce::AudioBuffer<float>& buffer, int c, int n) noexcept;
    void applyOutputGain(juce::AudioBuffer<float>& buffer, int c, int n, float target) noexcept;
    /** Digital silence long past the chain's tail: the block is answered
        with silence and only the control state moves (smoothers, character,
        console words, meters, gain match). */
    bool restsOnSilence(const juce::AudioBuffer<float>& buffer, int c, int n) noexcept;
    void restBlock(juce::AudioBuffer<float>& buffer, int c, int n, const BlockValues& v, float outputTarget,
                   bool consoleLinkFlag) noexcept;

    /** The parameters' atomic values, looked up once in the constructor. */
    struct RawParameters
    {
        std::atomic<float>*input, *model, *eco, *headroom, *texture, *mix, *output, *alive, *mixlink, *levelmatch,
            *lowcut, *lowcutslope, *lowcutfreq, *lowcutenabled, *realtimeQuality, *bounceQuality;
    };
    RawParameters raw{};

    rezazu::AlignedBypass alignedBypass;

    // Oversampling and the neural path's correction filter.
    std::unique_ptr<rezazu::pre::PreOversampler> analogueOversampler, sideOversampler;
    juce::dsp::AudioBlock<float> sideOversampledBlock;
    std::array<float, 256> oversamplerResponseKernel{};
    juce::AudioBuffer<float> kernelHistory;
    int oversamplingFactor = 8;
    float oversamplerLatency = 0.0f;
    double oversampledRate = 8.0 * 96000.0;

    rezazu::pre::PreNeuralModels neuralModels;

    double preparedSampleRate = 96000.0;
    int preparedBlockSize = 512;
    int preparedChannels = 2;

    // DSP state of the block.
    // The samples of JUCE's linearly interpolating delay line, in blocks.
    using LinearDelay = rezazu::dsp::AlignDelay;
    LinearDelay neuralLatencyDelayA{2048}, neuralLatencyDelayB{2048}, oversamplerLatencyDelay{512},
        totalLatencyDelay{2048};
    /** The neural model's input delayed like the model: what a failed model's
        blend ramps out over. */
    LinearDelay neuralBypassDelay{2048};
    juce::AudioBuffer<float> neuralBypass;
    /** Per sample of a block: the neural blend's value and the side weight. */
    juce::AudioBuffer<float> blendRamp;
    int maxNeuralLatency = 0;
    double totalLatency = 0.0;

    juce::SmoothedValue<float> neuralBlend{0.0f};
    juce::SmoothedValue<float> inputSmoother{0.0f}, headroomSmoother{20.4f}, textureSmoother{100.0f}, mixSmoother{1.0f};
    rezazu::pre::DryWetMix dryWetMixer;
    juce::AudioBuffer<float> dryCopy, neuralBuffer, sideBuffer, referenceBuffer;
    rezazu::pre::AnalogueStage analogue; // channelStates and analogueCoefficients
    std::array<std::array<float, 2>, 2> neuralDcState{};
    bool neuralActive = false;
    int neuralHold = 0;
    bool neuralRuns = false;
    bool neuralFailureRamp = false;
    bool sideActive = false;
    bool kernelBypassActive = false;

    std::array<std::array<juce::dsp::IIR::Coefficients<double>::Ptr, 4>, 8> toneCoefficients;
    rezazu::pre::ToneFilterBank toneFilters; // four sections per channel, as IIR::Filter<double>
    int toneCharacter = -1;
    int toneStageCount = 0;

    rezazu::dsp::MusicalLowCut lowCut;

    int currentCharacter = 0;
    int pendingCharacter = 0;
    float switchGain = 1.0f;
    float switchStep = 1.0f / 288.0f;
    int switchDirection = 0;
    int switchHold = 0;
    bool hasProcessed = false;

    rezazu::pre::SupplySag supplySag; // consoleSupply, sagBuffer, sagDelay
    rezazu::pre::StereoAlive aliveWidth;

    float outputGain = 1.0f;
    rezazu::GainMatchMeasurement levelMatch;

    rezazu::dsp::PreDrive preDrive;

    // Written by the block entry for the main block (audio thread).
    bool consoleLinkOk = false;
    float tonePreDriveDb = 0.0f;
    float toneAliveAmount = 1.0f;
    double toneAliveFactor = 1.0;
    rezazu::console::Connection::Context* blockContext = nullptr;
    bool wasProcessing = true;
    bool offline = false; // isNonRealtime() of the current block
    /** The next offline sub-block begins a render (after preparation or after
        real-time blocks): the neural blend starts there at its target. */
    bool offlineRenderStarts = true;
    bool linked = false;  // the registry step of the current sub-block

    int quietSamples = 0;         // input samples of digital silence in a row
    float lastOutputPeak = 0.0f;  // of the last processed sub-block
    int restAfterSamples = 24000; // silence before the chain rests

    int timerTicks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RozuraZurAudioProcessor)
};
