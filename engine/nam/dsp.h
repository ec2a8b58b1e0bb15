#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace nam
{
/** Switches, for the current thread, whether models constructed from now on
    prewarm when they are reset. The previous default is restored when the
    object goes out of scope; instances nest.

    Thread contract: construct and destroy on one thread; other threads keep
    their own default.
*/
class ScopedPrewarmOnResetDefault
{
public:
    explicit ScopedPrewarmOnResetDefault(bool flag);
    ~ScopedPrewarmOnResetDefault();

    ScopedPrewarmOnResetDefault(const ScopedPrewarmOnResetDefault&) = delete;
    ScopedPrewarmOnResetDefault& operator=(const ScopedPrewarmOnResetDefault&) = delete;

private:
    bool previous;
};

/** The current thread's default for the prewarm-on-reset flag of new models. */
bool GetPrewarmOnResetDefault();

/** A model's prewarmed idle state as CapturePrewarmedState keeps it, taken
    out of the model: the same for every model built from the same file and
    reset for the same rate and block size. The tag names the kind of model,
    its shape and the kernels that computed the state; the words are the
    model's own encoding. */
struct PrewarmedState
{
    std::uint64_t tag = 0;
    std::vector<std::uint32_t> words;
};

/** Base class of every runnable neural model.

    A model is built by a loader, then given its rate and largest block by
    Reset (which may prewarm it on silence), then fed blocks with process.

    Thread contract: Reset, SetMaxBufferSize, prewarm and
    CapturePrewarmedState are called by the thread that prepares the model,
    never while process runs; process and RestorePrewarmedState run on the
    audio thread and never allocate or lock (process as long as num_frames is
    at most the size given to SetMaxBufferSize). Only the prewarm-on-reset
    flag is atomic.
*/
class DSP
{
public:
    DSP(int in_channels, int out_channels, double expected_sample_rate);
    virtual ~DSP() = default;

    DSP(const DSP&) = delete;
    DSP& operator=(const DSP&) = delete;

    /** Runs the model on silence until its history has settled. */
    virtual void prewarm();

    /** One block: one pointer per channel, each to num_frames samples. The
        base copies input to output and zero-fills extra output channels. */
    virtual void process(float** input, float** output, int num_frames);

    /** Samples of silence a prewarm must run; 0 for the base. */
    virtual int GetPrewarmSamples() { return 0; }

    /** Takes the host's rate and largest block, then prewarms when enabled. */
    virtual void Reset(double sampleRate, int maxBufferSize);

    virtual void SetPrewarmOnReset(bool flag);

    /** Stores the largest block size; models with block-sized storage
        override it (and call this). */
    virtual void SetMaxBufferSize(int maxBufferSize);

    /** Returns the model's history to the state the last prewarm left it in,
        so that the following output is the output of a freshly prewarmed
        model for the same input. Without a prewarm since the history was last
        cleared (SetMaxBufferSize, and so Reset), it returns to that cleared
        history. For the audio thread, e.g. when processing resumes after a
        pause: no allocation, no lock, work in proportion to the receptive
        field. The base holds no history and does nothing; every model that
        keeps history overrides it, and wrappers pass it on. */
    virtual void RestorePrewarmedState() noexcept;

    /** Called by prewarm once the silence has run: the model keeps what
        RestorePrewarmedState needs (a few values per layer; a settled history
        window holds one value per channel) and evens out the rounding
        differences left in its settled history, so that a restore reproduces
        the prewarmed state exactly. Preparing thread only; the base does
        nothing; wrappers pass it on. */
    virtual void CapturePrewarmedState();

    /** Asks the model to keep its history in storage its owner supplies
        (BindExternalHistory) instead of its own, or to go back to its own;
        true when the model now keeps its history as asked. The base and
        every model that can only keep its own answer false to external and
        change nothing. Takes
        effect at once and for every later SetMaxBufferSize; a model that
        goes external frees its own storage and is left unbound. Preparing
        thread. */
    virtual bool SetExternalHistory(bool external);

    /** Floats of storage an external-history model needs for the block size
        it was last given (SetMaxBufferSize, and so Reset); 0 for a model with
        its own history. */
    virtual std::size_t GetExternalHistoryFloats() const;

    /** Hands an external-history model its storage (at least
        GetExternalHistoryFloats() floats, aligned to 64 bytes), or takes it
        away (nullptr). The contents are not looked at: the owner calls
        RestorePrewarmedState next to start from the idle state. process must
        not be called while no storage is bound. A later SetMaxBufferSize
        unbinds (the layout changes). No allocation, no lock: for the audio
        thread too. Ignored by models with their own history. */
    virtual void BindExternalHistory(float* storage) noexcept;

    /** Copies the prewarmed idle state (as the last prewarm or
        CapturePrewarmedState left it) out; false when the model cannot. */
    virtual bool ExportPrewarmedState(PrewarmedState& state) const;

    /** Takes an exported state of a model built from the same file and reset
        for the same rate and block size, as if this model had been prewarmed
        and captured itself, and restores it (RestorePrewarmedState). False,
        changing nothing, when the state does not fit (another tag or size)
        or the model cannot. Preparing thread. */
    virtual bool ImportPrewarmedState(const PrewarmedState& state);

    /** A new model with this one's weights (shared where the model can
        share them: they never change after loading) and metadata, in the
        state of a freshly loaded model: never reset, its own history, the
        prewarm-on-reset flag copied. Null when the model cannot be cloned.
        Any thread, as long as nobody changes this model meanwhile. */
    virtual std::unique_ptr<DSP> Clone() const;

    bool GetPrewarmOnReset() const;

    /** Reset with prewarm forced on; the flag is restored afterwards, also
        when Reset throws. */
    void ResetAndPrewarm(double sampleRate, int maxBufferSize);

    double GetLoudness() const;
    void SetLoudness(double value) { loudness = value; }
    bool HasLoudness() const { return loudness.has_value(); }

    double GetInputLevel() const { return input_level.has_value() ? (double) *input_level : 0.0; }
    double GetOutputLevel() const { return output_level.has_value() ? (double) *output_level : 0.0; }
    bool HasInputLevel() const { return input_level.has_value(); }
    bool HasOutputLevel() const { return output_level.has_value(); }
    void SetInputLevel(double dBu) { input_level = (float) dBu; }
    void SetOutputLevel(double dBu) { output_level = (float) dBu; }

    double GetExpectedSampleRate() const { return expected_sample_rate; }
    /** The rate given by the last Reset, or -1 before the first. */
    double GetExternalSampleRate() const { return external_sample_rate.value_or(-1.0); }
    bool HasExternalSampleRate() const { return external_sample_rate.has_value(); }
    int GetMaxBufferSize() const { return max_buffer_size; }
    int NumInputChannels() const { return in_channels; }
    int NumOutputChannels() const { return out_channels; }

protected:
    /** Gives a clone this model's loudness, levels and prewarm flag. */
    void CopyMetadataTo(DSP& other) const;

    std::optional<double> loudness;
    double expected_sample_rate;
    std::optional<double> external_sample_rate;
    int max_buffer_size = 0;
    std::atomic<bool> prewarm_on_reset;
    int in_channels;
    int out_channels;
    std::optional<float> input_level;
    std::optional<float> output_level;
};
} // namespace nam
