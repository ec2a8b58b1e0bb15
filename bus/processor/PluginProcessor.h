#pragma once

#include "bus/common/AlignedBypass.h"
#include "bus/dsp/BusOversampling.h"
#include "bus/dsp/ConsoleLoad.h"
#include "bus/dsp/GainMatch.h"
#include "bus/dsp/GlueCompressor.h"
#include "bus/dsp/OutputStage.h"
#include "bus/dsp/SaturationStage.h"
#include "bus/dsp/StereoConvolution.h"
#include "bus/dsp/SweetEq.h"
#include "console/Connection.h"
#include "host/PreampModelBank.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace rezazu::mixlink
{
struct Reading;
}

/** The audio processor of the bus plug-in RARUVE VED ("BUS - DezezaDodar").

    Threads:
    - message thread: constructor, destructor, createEditor, program calls,
      updateTrackProperties, get/setStateInformation, timerCallback;
    - the host's preparing thread (no block running): prepareToPlay,
      releaseResources;
    - audio thread: processBlock, processBlockBypassed and everything they
      call. The audio path takes no lock, allocates nothing and does no file
      I/O; values cross threads only through the atomics below, the parameter
      tree's atomic values and the console words.

    The editor holds a reference to the processor and reads and writes the
    public shared members directly. */
class DuzavuRevAudioProcessor : public juce::AudioProcessor,
                                private juce::Timer,
                                private juce::AudioProcessorValueTreeState::Listener
{
public:
    DuzavuRevAudioProcessor();
    ~DuzavuRevAudioProcessor() override;

    const juce::String getName() const override { return "BUS - DezezaDodar"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.2; }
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

    /** The block entry of both processBlock and processBlockBypassed. */
    void processBlockWithSupplyInput(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                     const rezazu::mixlink::Reading* reading, bool bypassed) noexcept;

    /** The bus chain on one stereo piece of at most one analysis frame;
        offset is the piece's position in the current aligned dry chunk. */
    void processMainBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                          const rezazu::mixlink::Reading* reading, int offset) noexcept;

    // Shared with the editor and the timer --------------------------------
    std::atomic<std::int32_t> gainMatchCompletions{0};
    std::atomic<bool> gainMatchSucceeded{false};
    std::atomic<bool> followHelp{false};
    std::atomic<std::int32_t> helpLanguage{0};

    /** Console membership; the editor's console panels use it directly. */
    rezazu::console::Connection connection{true};

    juce::AudioProcessorValueTreeState parameters;

    std::atomic<float> maxPeakHold{0.0f};
    std::atomic<bool> meterResetRequest{false};
    std::atomic<bool> gainMatchResetRequest{false};
    std::atomic<float> gainMatchResult{0.0f};
    std::atomic<bool> gainMatchApplyPending{false};
    std::atomic<bool> gainMatchReleasePending{false};
    std::atomic<float> inputPeak{0.0f}, outputPeak{0.0f};
    std::atomic<float> inputRms{0.0f}, outputRms{0.0f};
    std::atomic<float> inputPeakLeft{0.0f}, inputPeakRight{0.0f}, outputPeakLeft{0.0f}, outputPeakRight{0.0f};
    std::atomic<float> inputRmsLeft{0.0f}, inputRmsRight{0.0f}, outputRmsLeft{0.0f}, outputRmsRight{0.0f};
    std::atomic<float> consoleLoadMeter{0.0f};
    std::atomic<float> glueReduction{0.0f};
    std::atomic<float> gainReductionDb{0.0f};
    std::atomic<float> headroomDb{60.0f};
    std::atomic<float> maxPeakDb{-100.0f};
    std::atomic<float> rmsDb{-100.0f};
    std::atomic<float> crestDb{0.0f};
    std::atomic<float> correlation{1.0f};
    std::atomic<float> loudnessMomentary{-100.0f}, loudnessShortTerm{-100.0f}, loudnessIntegrated{-100.0f};
    std::atomic<float> stereoWidthDb{-100.0f};
    std::atomic<float> balanceDb{0.0f};
    std::atomic<std::int32_t> preLinkCount{0};

    // Read-outs for tests and tools ----------------------------------------
    /** One tick of the 33 ms timer's work (message thread). */
    void timerTick() { timerCallback(); }
    double getPreparedSampleRate() const noexcept { return preparedSampleRate; }
    float getModelLatency() const noexcept { return modelLatency; }
    float getImpulseLatency() const noexcept { return impulseLatency; }
    float getOversamplingLatency() const noexcept { return oversamplingLatency; }
    /** The values last published for the console's PREs (dB, factor). */
    float getPublishedPreDrive() const noexcept { return publishedPreDrive.load(); }
    float getPublishedPreAlive() const noexcept { return publishedPreAlive.load(); }
    /** Whether the last block found this BUS the sole live BUS of a usable console. */
    bool isConsoleLinkOk() const noexcept { return consoleLinkOk.load(std::memory_order_relaxed); }
    const rezazu::PreampQualityModel& getTransformer() const noexcept { return transformer.set(0); }
    /** The transformer slot heard now (-1 before the first block). */
    int getActiveQualitySlot() const noexcept { return transformer.set(0).activeSlot; }

private:
    juce::String lastStateRestoreError;

    void timerCallback() override;
    void parameterChanged(const juce::String& parameterID, float newValue) override;

    /** Publishes PRE DRIVE and PRE ALIVE as the parameters hold them now. */
    void publishToneValues();
    void publishTone(const juce::String& parameterID, float newValue);

    /** Forgets every history of the chain (alignment delays, convolution,
        oversampler and saturation state, and the transformer's models,
        converters and quality switching) so that processing resumes from
        silence rather than from audio before the bypass. Audio thread: no
        allocation, no lock. */
    void clearChainHistory() noexcept;

    /** The largest call the impulse stage makes to the convolution. */
    static constexpr int impulseChunkSize = 512;
    /** The convolution's largest partition. Smaller host blocks get the
        partition of their own size (at least 16): each call pays one transform
        pair of twice the partition, whatever its length. */
    static constexpr int impulsePartitionSize = 128;

    void prepareImpulseResponse(int blockSize);
    void processImpulseStage(juce::AudioBuffer<float>& block, int n, float driveShape) noexcept;
    void processModelStage(juce::AudioBuffer<float>& block, int n, float iron) noexcept;

    /** The parameters' atomic values, looked up once in the constructor. */
    struct RawParameters
    {
        std::atomic<float>*drive, *load, *iron, *glue, *output, *character, *alive, *gainmatch, *mixlink, *sweet,
            *meterview, *realtimeQuality, *bounceQuality, *breathe, *predrive, *aliveamount, *busaliveamount,
            *sweetamount;
    };

    void setModelLinkRows(bool enabled);

    std::atomic<float> publishedPreDrive{0.0f};
    std::atomic<float> publishedPreAlive{1.0f};
    std::atomic<bool> consoleLinkOk{false};
    rezazu::console::Connection::Context* blockContext = nullptr; // audio thread

    rezazu::AlignedBypass alignedBypass;
    /** The transformer's quality set, the bank's only one: its models keep
        their history in the bank's storage, one per quality slot, as they
        would in storage of their own (the same memory, the same output). */
    rezazu::PreampModelBank transformer{1};
    rezazu::dsp::StereoConvolution impulseResponse; // zero latency
    std::unique_ptr<rezazu::dsp::BusOversampling> oversampling;
    using AlignDelay = rezazu::dsp::AlignDelay;
    AlignDelay modelAlignDelay{1024}, impulseAlignDelay{1024}, oversamplingAlignDelay{1024};

    juce::AudioBuffer<float> impulseDryBuffer, impulseWetBuffer, modelDryBuffer, modelBuffer, saturationBuffer;

    rezazu::bus::ConsoleLoad consoleLoad;
    rezazu::bus::SaturationStage saturation;
    rezazu::bus::GlueCompressor glue;
    rezazu::bus::SweetEq sweet;
    rezazu::bus::OutputStage outputStage;
    rezazu::bus::GainMatch gainMatch;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> driveSmoother, loadSmoother, ironSmoother;

    int preparedBlockSize = 0;
    bool wasProcessing = true;
    bool offline = false; // isNonRealtime() of the current block

    double preparedSampleRate = 96000.0;
    float modelLatency = 0.0f;
    float impulseLatency = 0.0f;
    float oversamplingLatency = 0.0f;

    int timerTicks = 0;

    RawParameters raw{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DuzavuRevAudioProcessor)
};
