/*
 * Fits one NAM network per channel to the host's rate and block size and runs audio through it in
 * place. Both public prepare calls meet in prepareInternal, which derives the chunk sizes before
 * prepareEngine builds or reuses each channel's model and converter. Audio passes from the
 * caller's buffer through runChannel into scratch and back, and engine.process is the call that
 * reaches the model. Centring swaps that function, so it has to be repeated after a new prepare. A
 * failed preparation ends in reset, while a failed block clears ready and frees nothing.
 */
#include "host/PreampNamModel.h"

#include "nam/container/container.h"
#include "nam/dsp.h"
#include "nam/get_dsp.h"
#include "nam/slimmable.h"
#include "nam/wavenet/entry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <vector>

namespace rezazu
{
namespace
{
// Carries a readable reason out of nested preparation code; the catch blocks turn what() into
// lastError.
struct PrepareFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The returned function holds a raw pointer, so engine.process has to be cleared or replaced
// whenever the engine's model is.
std::function<void(float**, float**, int)> plainProcess(nam::DSP* model)
{
    return [model](float** in, float** out, int n) { model->process(in, out, n); };
}
} // namespace

PreampNamModel::PreampNamModel() = default;
PreampNamModel::~PreampNamModel() = default;

// Null for a channel other than 0 or 1, and also after reset() or a failed prepare.
nam::DSP* PreampNamModel::getModel(int channel) const noexcept
{
    return (channel == 0 || channel == 1) ? engines[(std::size_t) channel].model.get() : nullptr;
}

const PreampNamModel::Resampler* PreampNamModel::getResampler(int channel) const noexcept
{
    return (channel == 0 || channel == 1) ? engines[(std::size_t) channel].resampler.get() : nullptr;
}

// Both channels get the same text here, yet prepareEngine still instantiates a model for each of
// them.
bool PreampNamModel::prepare(double hostRate, int maxBlockSize, const void* modelText, std::size_t modelTextSize,
                             const juce::String& name, double modelRate, double width)
{
    return prepareInternal(hostRate, maxBlockSize, {modelText, modelText}, {modelTextSize, modelTextSize}, name,
                           modelRate, width);
}

bool PreampNamModel::prepareStereo(double hostRate, int maxBlockSize, const void* leftText, std::size_t leftSize,
                                   const void* rightText, std::size_t rightSize, const juce::String& name,
                                   double modelRate, double width)
{
    return prepareInternal(hostRate, maxBlockSize, {leftText, rightText}, {leftSize, rightSize}, name, modelRate,
                           width);
}

bool PreampNamModel::prepareInternal(double hostRate, int maxBlockSize, const std::array<const void*, 2>& texts,
                                     const std::array<std::size_t, 2>& sizes, const juce::String& name,
                                     double modelRate, double width)
{
    try
    {
        ready = false;
        // Has to start at zero, because prepareEngine raises it to the larger of the two
        // converters' latencies.
        latency = 0;
        boundHistory = nullptr; // the layout changes: the owner binds again
        maxBlock = std::max(1, maxBlockSize);
        subBlock = std::min(maxBlock, chunkHostFrames);
        // One sub-block per channel is enough, as processInPlace copies each result back before it
        // starts the next.
        if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != subBlock)
            scratch.setSize(2, subBlock);

        // The rate and width comparisons are exact: a model rate of 44100 or a width of 0.5 is
        // refused. The finite test comes first because NaN would pass both range comparisons.
        if (!std::isfinite(hostRate) || hostRate < 8000.0 || hostRate > 768000.0 ||
            (modelRate != 48000.0 && modelRate != 96000.0) || (width != 0.0 && width != 1.0))
            throw PrepareFailure("Invalid NAM preparation rate or width.");

        nam::container::rezazu_force_link_registration();
        nam::wavenet::rezazu_force_link_registration();

        for (std::size_t i = 0; i < 2; ++i)
            if (texts[i] == nullptr || sizes[i] == 0)
                throw PrepareFailure((name + " embedded A2 model is empty.").toStdString());

        // Rates within half a hertz count as equal and run without converters. For the chunk
        // below, 128 host frames at 44100 Hz and a 48000 Hz model give 139.3, rounded up to 140;
        // at a 96000 Hz host they give 64.
        usesSrc = std::abs(hostRate - modelRate) > 0.5;
        // The model block of a sub-block: what the model is reset for.
        modelChunk = std::max(1, (int) std::ceil((double) subBlock * modelRate / std::max(hostRate, 1.0)));

        // Kept because idleOutput looks up and stores idle states under this width.
        preparedWidth = width;
        for (std::size_t i = 0; i < 2; ++i)
            prepareEngine(engines[i], hostRate, texts[i], sizes[i], name, modelRate, width);
        // Needs both engines finished, since it adds up what their models ask for.
        updateHistoryFloats();

        ready = true;
        lastError = {};
        return true;
    }
    catch (const std::exception& e)
    {
        lastError = juce::String::fromUTF8(e.what());
    }
    catch (...)
    {
        lastError = "Unknown NAM preparation error.";
    }
    // reset() leaves lastError alone, so the reason stored above survives the clean-up.
    reset();
    return false;
}

void PreampNamModel::prepareEngine(ChannelEngine& engine, double hostRate, const void* text, std::size_t size,
                                   const juce::String& name, double modelRate, double width)
{
    // The index comes from the element's position, so the reference passed in must be an element
    // of engines.
    const std::size_t index = (std::size_t)(&engine - engines.data());
    // Reuse is decided by address and size, not by contents: a text must stay unchanged at its
    // address for as long as a model built from it may be reused.
    if (engine.model != nullptr && engine.blob == text && engine.blobSize == size)
    {
        const double declared = engine.model->GetExpectedSampleRate();
        if ((declared > 0.0 ? declared : engine.loadedRate) != modelRate)
            throw PrepareFailure("Reused NAM model has a different native rate.");
    }
    else
    {
        // The entry stays local until the new model has passed its checks, and moves into entries
        // together with the blob fields that mark the engine as reusable.
        auto entry = ModelLibrary::get(text, size);
        if (entry->declaredRate(modelRate) != modelRate)
            throw PrepareFailure((name + " A2 model rate does not match its prepared rate.").toStdString());

        // Forget the old model first: a failed load must not leave a model
        // behind that belongs to another text.
        engine.model.reset();
        engine.blob = nullptr;
        engine.blobSize = 0;
        // The old function still points at the model just freed.
        engine.process = nullptr;
        engine.model = entry->instantiate();
        if (engine.model == nullptr || engine.model->NumInputChannels() != 1 || engine.model->NumOutputChannels() != 1)
            throw PrepareFailure((name + " A2 model must be mono one-in/one-out.").toStdString());
        engine.blob = text;
        engine.blobSize = size;
        engine.loadedRate = modelRate;
        entries[index] = std::move(entry);
    }

    nam::DSP& model = *engine.model;
    // True when the owner asked for it and the model agreed. Otherwise the mode is switched off
    // explicitly, because a reused model may still have it on from an earlier prepare.
    engine.externalHistory = externalRequested && model.SetExternalHistory(true);
    if (!engine.externalHistory)
        model.SetExternalHistory(false);
    // Prewarming is held off while the width is set and enabled again before Reset, so the model
    // settles at its final width.
    model.SetPrewarmOnReset(false);
    if (auto* slimmable = dynamic_cast<nam::SlimmableModel*>(&model))
        slimmable->SetSlimmableSize(width);
    model.SetPrewarmOnReset(true);
    // idleOutput builds its lookup key from the same modelChunk + 8, so the two sums have to
    // change together.
    model.Reset(modelRate, modelChunk + 8);

    // Any earlier centring is dropped here, also for a reused model.
    engine.process = plainProcess(engine.model.get());

    if (!usesSrc)
    {
        // A null resampler is what makes runChannel call the model directly.
        engine.resampler.reset();
    }
    else
    {
        // A converter is kept while the model rate stays the same and is then prepared afresh for
        // the host rate and sub-block.
        if (engine.resampler == nullptr || engine.modelRate != modelRate)
            engine.resampler = std::make_unique<Resampler>(modelRate);
        engine.modelRate = modelRate;
        // The converters only ever see sub-blocks, but the host's block size
        // is held to the same limit as if they saw whole blocks.
        if (maxBlock > maxConvertedBlock)
            throw std::invalid_argument("Invalid SRC maximum block size");
        engine.resampler->prepare(hostRate, subBlock, modelChunk);
        latency = std::max(latency, engine.resampler->getLatency());
    }
}

// Returns the model's output at silence. A state kept in the library entry is imported when there
// is one; otherwise one zero sample is run through the prewarmed model, and the result is captured
// and offered to the library.
float PreampNamModel::idleOutput(ChannelEngine& engine, std::size_t index)
{
    nam::DSP& model = *engine.model;
    const int modelBlock = modelChunk + 8;
    auto& entry = entries[index];
    if (entry != nullptr)
        if (auto kept = entry->findIdleState(preparedWidth, modelBlock))
            if (model.ImportPrewarmedState(kept->state))
                return kept->idle;

    // A model whose history lives elsewhere and is not bound gets storage of
    // its own for this one sample.
    std::vector<float> workspace;
    if (engine.externalHistory && boundHistory == nullptr)
    {
        workspace.assign(model.GetExternalHistoryFloats() + 16, 0.0f);
        // The 16 spare floats make room for alignment. With an address 16 bytes past a 64-byte
        // boundary, (64 - 16) % 64 gives 48 bytes, so binding starts 12 floats in.
        const auto address = reinterpret_cast<std::uintptr_t>(workspace.data());
        model.BindExternalHistory(workspace.data() + ((64 - address % 64) % 64) / sizeof(float));
        // Puts the settled history into the zeroed workspace before the model runs on it.
        model.RestorePrewarmedState();
    }

    float zero = 0.0f;
    float idle = 0.0f;
    float* in = &zero;
    float* out = &idle;
    model.process(&in, &out, 1);
    // One more sample of silence keeps the model settled: this is the state a
    // restore returns to.
    model.CapturePrewarmedState();
    // The workspace dies with this call, so the model must let go of it first.
    if (!workspace.empty())
        model.BindExternalHistory(nullptr);
    // Checked before the state is exported, so that a non-finite value is not handed to other
    // engines through the library.
    if (!std::isfinite(idle))
        throw PrepareFailure("NAM zero-input output is not finite.");

    ModelLibrary::IdleState state;
    if (entry != nullptr && model.ExportPrewarmedState(state.state))
    {
        state.idle = idle;
        entry->keepIdleState(preparedWidth, modelBlock, std::move(state));
    }
    return idle;
}

// Wraps each model in a function that subtracts its measured idle value: with an idle of 0.02, an
// output of 0.52 becomes 0.50. The measurement calls the model itself, not engine.process, so a
// repeated call does not subtract twice. Writing to output[0] alone is enough because
// prepareEngine accepts mono models only.
bool PreampNamModel::centreIdleOutput(int)
{
    if (!ready)
        return false;
    try
    {
        for (std::size_t i = 0; i < engines.size(); ++i)
        {
            auto& engine = engines[i];
            const float idle = idleOutput(engine, i);
            nam::DSP* model = engine.model.get();
            engine.process = [model, idle](float** input, float** output, int n)
            {
                model->process(input, output, n);
                float* o = output[0];
                for (int k = 0; k < n; ++k)
                    o[k] -= idle;
            };
        }
        return true;
    }
    catch (const std::exception& e)
    {
        lastError = juce::String::fromUTF8(e.what());
    }
    catch (...)
    {
        lastError = "Unknown NAM error.";
    }
    reset();
    return false;
}

std::size_t PreampNamModel::getHistoryFloats() const noexcept
{
    return historyFloats;
}

void PreampNamModel::updateHistoryFloats() noexcept
{
    // Each channel's part starts on a 64-byte boundary.
    historyFloats = 0;
    // Rounds up to 16 floats, which is 64 bytes: 1000 floats take 1008. bindHistory steps by the
    // same formula and must stay in line with it.
    for (const auto& engine : engines)
        if (engine.externalHistory && engine.model != nullptr)
            historyFloats += (engine.model->GetExternalHistoryFloats() + 15) / 16 * 16;
}

void PreampNamModel::bindHistory(float* storage) noexcept
{
    // Storage is ignored when no model needs it, and hasHistory() is then true without any.
    boundHistory = historyFloats > 0 ? storage : nullptr;
    float* at = boundHistory;
    for (auto& engine : engines)
        if (engine.externalHistory && engine.model != nullptr)
        {
            // With a null pointer nothing advances, so each of these models is unbound.
            engine.model->BindExternalHistory(at);
            if (at != nullptr)
                at += (engine.model->GetExternalHistoryFloats() + 15) / 16 * 16;
        }
}

void PreampNamModel::restoreIdleState() noexcept
{
    if (!ready)
        return;
    for (auto& engine : engines)
    {
        if (engine.model != nullptr)
            engine.model->RestorePrewarmedState();
        if (engine.resampler != nullptr)
            engine.resampler->restorePrimedState();
    }
}

// Runs one sub-block of one channel. At equal rates the result is true; otherwise it is the
// converter's, which is given engine.process to run the model at its own rate.
bool PreampNamModel::runChannel(ChannelEngine& engine, const float* in, float* out, int n) noexcept
{
    if (engine.resampler == nullptr)
    {
        // Same rate: the model sees chunks of at most modelChunk samples.
        for (int pos = 0; pos < n; pos += modelChunk)
        {
            // The cast is there because the process function takes non-const input pointers.
            float* inPtr = const_cast<float*>(in + pos);
            float* outPtr = out + pos;
            engine.process(&inPtr, &outPtr, std::min(modelChunk, n - pos));
        }
        return true;
    }
    return engine.resampler->process(in, out, n, engine.process);
}

bool PreampNamModel::processInPlace(juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    const int n = buffer.getNumSamples();
    const int c = std::max(0, std::min({numChannels, buffer.getNumChannels(), 2}));
    if (!ready || n < 1 || c == 0 || n > maxBlock || !hasHistory())
        return false;

    try
    {
        for (int i = 0; i < c; ++i)
        {
            auto& engine = engines[(std::size_t) i];
            float* out = scratch.getWritePointer(i);
            const float* in = buffer.getReadPointer(i);
            // A block of 300 frames with a sub-block of 128 runs as 128, 128 and 44.
            for (int pos = 0; pos < n; pos += subBlock)
            {
                const int m = std::min(subBlock, n - pos);
                // Output lands in scratch and is copied back on success, so a failing sub-block
                // keeps its input samples.
                if (!runChannel(engine, in + pos, out, m))
                {
                    // Nothing but a successful prepare sets ready again, so later blocks are
                    // refused until then.
                    ready = false;
                    return false;
                }
                buffer.copyFrom(i, pos, out, m);
            }
        }
    }
    catch (...)
    {
        // The method is noexcept: an exception leaving it would end the process.
        ready = false;
        return false;
    }
    return true;
}

void PreampNamModel::reset()
{
    for (std::size_t i = 0; i < engines.size(); ++i)
    {
        auto& engine = engines[i];
        // Goes before the model it points to. The block sizes, scratch and the external history
        // request are kept for the next prepare.
        engine.process = nullptr;
        engine.resampler.reset();
        engine.model.reset();
        engine.blob = nullptr;
        engine.blobSize = 0;
        engine.modelRate = 0.0;
        engine.loadedRate = 0.0;
        engine.externalHistory = false;
        entries[i].reset();
    }
    historyFloats = 0;
    boundHistory = nullptr;
    latency = 0;
    usesSrc = false;
    ready = false;
}
} // namespace rezazu
