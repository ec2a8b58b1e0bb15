#pragma once

#include "host/ModelLibrary.h"
#include "host/ResamplingContainer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>

namespace nam
{
class DSP;
}

namespace rezazu
{
/** One neural model prepared for a host rate and block size, one engine per
    channel (at most two), with rate conversion when the host runs at another
    rate than the model.

    prepare() loads an embedded model text for both channels (each channel
    gets its own model, as models keep history), prewarms it and primes the
    converters; latency is what the conversion adds, in host samples.
    centreIdleOutput() cancels the model's output at silence. processInPlace()
    runs a block.

    Host blocks are run in sub-blocks of at most 128 frames (chunkHostFrames)
    through converters and model, so the model sees at most modelChunk
    samples per call, the model-rate length of a sub-block. The models'
    history storage, the converters' rings and the scratch area grow with the
    largest block they are prepared for; this keeps them at the size a
    128-frame host block needs whatever block size the host uses. The output
    is the same as with whole blocks (the converters and models are
    block-size invariant).

    Models come from the process's ModelLibrary: a text is parsed and built
    once per process, each channel gets a clone sharing its weights, and the
    idle state and idle output a text's model settles to at a block size are
    computed once and taken by every later channel and instance.

    History: by default each model keeps its history in storage of its own.
    With setExternalHistory(true) (before prepare) the models that can keep
    their history elsewhere keep none: the owner binds storage
    (bindHistory, getHistoryFloats floats) while the object runs and may
    give the same storage to another object meanwhile; after binding it calls
    restoreIdleState, and then the object answers as a freshly prepared one.
    PreampModelBank does this for the models of one instance that never run
    at once.

    Nothing here throws to the caller: prepare and centreIdleOutput answer
    false and keep the reason in lastError; processInPlace answers false.

    Thread contract: setExternalHistory, prepare, prepareStereo,
    centreIdleOutput and reset run on the preparing thread, never while
    processInPlace runs (the owner makes sure); processInPlace,
    restoreIdleState and bindHistory run on the audio thread, take no lock
    and never allocate. The object owns its models and converters, not the
    storage it is bound to.
*/
class PreampNamModel
{
public:
    using Resampler = ::dsp::ResamplingContainer<float, 1, 12>;

    /** The model-rate chunk length is that of a host block of this size. */
    static constexpr int chunkHostFrames = 128;

    /** Largest host block accepted when the rates are converted. */
    static constexpr int maxConvertedBlock = 1048576;

    struct ChannelEngine
    {
        std::unique_ptr<nam::DSP> model;
        const void* blob = nullptr;
        std::size_t blobSize = 0;
        double modelRate = 0.0;
        std::unique_ptr<Resampler> resampler;
        std::function<void(float** in, float** out, int n)> process;
        /** The rate the model was loaded for; stands in for the native rate
            of a file that does not declare one. */
        double loadedRate = 0.0;
        /** The model keeps its history in storage bound from outside. */
        bool externalHistory = false;
    };

    PreampNamModel();
    ~PreampNamModel();
    PreampNamModel(const PreampNamModel&) = delete;
    PreampNamModel& operator=(const PreampNamModel&) = delete;

    bool prepare(double hostRate, int maxBlock, const void* modelText, std::size_t modelTextSize,
                 const juce::String& name, double modelRate, double width);

    bool prepareStereo(double hostRate, int maxBlock, const void* leftText, std::size_t leftSize, const void* rightText,
                       std::size_t rightSize, const juce::String& name, double modelRate, double width);

    /** Measures each channel's output for a zero input and subtracts it from
        then on; the models' state after that sample is the idle state that
        restoreIdleState() returns to. The argument has no effect. */
    bool centreIdleOutput(int unused = 0);

    /** Returns both channels to the idle state prepare() (and
        centreIdleOutput(), when it ran) left them in: each model's history as
        its prewarm on silence settled it, each converter primed as prepare()
        primed it, the latency unchanged. The next block comes out as from a
        freshly prepared object. For the audio thread when processing resumes
        after a pause, so that nothing from before the pause is heard: no
        allocation, no lock, work in proportion to the models' receptive
        fields. Does nothing when not ready. */
    void restoreIdleState() noexcept;

    /** Processes the first min(numChannels, buffer channels, 2) channels in
        place. False (buffer untouched) when not ready, for an empty block or
        one longer than prepared; false with ready cleared when the model
        fails mid-block (sub-blocks already done stay processed, the rest of
        the buffer is left as it was). */
    bool processInPlace(juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

    /** Frees models and converters; not ready, latency 0. */
    void reset();

    /** Where the models keep their history from the next prepare on: their
        own storage (false, the default) or storage bound with
        bindHistory(). A model kind that cannot keep its history elsewhere
        keeps its own either way. */
    void setExternalHistory(bool external) noexcept { externalRequested = external; }

    /** Floats of storage bindHistory() needs, 0 when every model keeps its
        own history. */
    std::size_t getHistoryFloats() const noexcept;

    /** Binds the models that keep their history elsewhere to storage of
        getHistoryFloats() floats (64-byte aligned), or unbinds them
        (nullptr). The storage's contents are not looked at: call
        restoreIdleState() before the next processInPlace(). While unbound,
        processInPlace() answers false. No allocation, no lock. */
    void bindHistory(float* storage) noexcept;

    /** Whether processInPlace() has history to run on. */
    bool hasHistory() const noexcept { return historyFloats == 0 || boundHistory != nullptr; }

    int getLatency() const noexcept { return latency; }
    bool isReady() const noexcept { return ready; }
    bool getUsesSrc() const noexcept { return usesSrc; }
    int getMaxBlock() const noexcept { return maxBlock; }
    int getModelChunk() const noexcept { return modelChunk; }
    int getSubBlock() const noexcept { return subBlock; }
    const juce::String& getLastError() const noexcept { return lastError; }
    /** The model of a channel (tests: reuse is visible as the same pointer). */
    nam::DSP* getModel(int channel) const noexcept;
    const Resampler* getResampler(int channel) const noexcept;

private:
    bool prepareInternal(double hostRate, int maxBlock, const std::array<const void*, 2>& texts,
                         const std::array<std::size_t, 2>& sizes, const juce::String& name, double modelRate,
                         double width);
    void prepareEngine(ChannelEngine& engine, double hostRate, const void* text, std::size_t size,
                       const juce::String& name, double modelRate, double width);
    bool runChannel(ChannelEngine& engine, const float* in, float* out, int n) noexcept;
    float idleOutput(ChannelEngine& engine, std::size_t index);
    void updateHistoryFloats() noexcept;

    std::array<ChannelEngine, 2> engines;
    juce::AudioBuffer<float> scratch;
    int maxBlock = 1;
    int subBlock = 1;
    int modelChunk = 1;
    double preparedWidth = 1.0;
    bool externalRequested = false;
    std::size_t historyFloats = 0;
    float* boundHistory = nullptr;

public:
    // Read by the owner (the quality model set and the processors).
    int latency = 0;
    bool usesSrc = false;
    bool ready = false;
    juce::String lastError;

private:
    // The library entries of the texts the models were built from, shared
    // with other engines of the process that load the same text.
    std::array<ModelLibrary::Handle, 2> entries;
};
} // namespace rezazu
