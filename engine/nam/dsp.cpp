/*
 * Carries the life cycle that models share. A per-thread default seeds the prewarm flag at
 * construction; Reset records the rate, sets the block size and may then prewarm, which drives the
 * virtual process with silence and finally captures the state. The history, export and clone
 * members are defaults that decline or do nothing unless a derived class overrides them.
 */
#include "nam/dsp.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace nam
{
namespace
{
thread_local bool gPrewarmOnResetDefault = true;
}

ScopedPrewarmOnResetDefault::ScopedPrewarmOnResetDefault(bool flag)
    : previous(gPrewarmOnResetDefault)
{
    gPrewarmOnResetDefault = flag;
}

ScopedPrewarmOnResetDefault::~ScopedPrewarmOnResetDefault()
{
    // Puts back the saved value rather than true, so leaving an inner scope keeps an outer scope's
    // false in force.
    gPrewarmOnResetDefault = previous;
}

bool GetPrewarmOnResetDefault()
{
    return gPrewarmOnResetDefault;
}

// The thread's default is read once here; changing it later does not affect a model already built.
DSP::DSP(int in_channels_, int out_channels_, double expected_sample_rate_)
    : expected_sample_rate(expected_sample_rate_)
    , prewarm_on_reset(gPrewarmOnResetDefault)
    , in_channels(in_channels_)
    , out_channels(out_channels_)
{
    if (in_channels_ <= 0 || out_channels_ <= 0)
        throw std::runtime_error("Channel counts must be positive");
}

void DSP::prewarm()
{
    // Zero means no block size was given yet; the 4096 set here stays in force afterwards.
    if (max_buffer_size == 0)
        SetMaxBufferSize(4096);

    const int prewarmSamples = GetPrewarmSamples();
    if (prewarmSamples <= 0)
    {
        CapturePrewarmedState();
        return;
    }

    // At least 1, so that a negative size cannot keep the loop below from advancing.
    const int blockSize = std::max(1, max_buffer_size);
    std::vector<std::vector<float>> inputs((size_t) in_channels, std::vector<float>((size_t) blockSize, 0.0f));
    std::vector<std::vector<float>> outputs((size_t) out_channels, std::vector<float>((size_t) blockSize, 0.0f));
    std::vector<float*> inPtrs, outPtrs;
    for (auto& ch : inputs)
        inPtrs.push_back(ch.data());
    for (auto& ch : outputs)
        outPtrs.push_back(ch.data());

    // Runs whole blocks, so the count rounds up: 10000 samples in blocks of 4096 take 3 passes,
    // 12288 samples.
    for (int processed = 0; processed < prewarmSamples; processed += blockSize)
    {
        // A model may write its input; silence must stay silence.
        for (auto& ch : inputs)
            std::fill(ch.begin(), ch.end(), 0.0f);
        process(inPtrs.data(), outPtrs.data(), blockSize);
    }
    CapturePrewarmedState();
}

void DSP::process(float** input, float** output, int num_frames)
{
    if (num_frames <= 0)
        return;
    // With 1 input and 2 outputs, channel 0 is copied and channel 1 is silent; surplus inputs are
    // ignored.
    const int common = std::min(in_channels, out_channels);
    for (int c = 0; c < common; ++c)
        std::copy(input[c], input[c] + num_frames, output[c]);
    for (int c = common; c < out_channels; ++c)
        std::fill(output[c], output[c] + num_frames, 0.0f);
}

void DSP::Reset(double sampleRate, int maxBufferSize)
{
    external_sample_rate = sampleRate;
    // Must precede prewarm, which sizes its silent blocks from this value.
    SetMaxBufferSize(maxBufferSize);
    if (GetPrewarmOnReset())
        prewarm();
}

void DSP::SetPrewarmOnReset(bool flag)
{
    prewarm_on_reset.store(flag, std::memory_order_seq_cst);
}

bool DSP::GetPrewarmOnReset() const
{
    return prewarm_on_reset.load(std::memory_order_acquire);
}

void DSP::SetMaxBufferSize(int maxBufferSize)
{
    max_buffer_size = maxBufferSize;
}

void DSP::RestorePrewarmedState() noexcept {}

void DSP::CapturePrewarmedState() {}

bool DSP::SetExternalHistory(bool external)
{
    // Asking for the model's own history succeeds, as that is what it already uses; asking for
    // external history is refused.
    return !external;
}

std::size_t DSP::GetExternalHistoryFloats() const
{
    return 0;
}

void DSP::BindExternalHistory(float*) noexcept {}

bool DSP::ExportPrewarmedState(PrewarmedState&) const
{
    return false;
}

bool DSP::ImportPrewarmedState(const PrewarmedState&)
{
    return false;
}

std::unique_ptr<DSP> DSP::Clone() const
{
    return nullptr;
}

void DSP::CopyMetadataTo(DSP& other) const
{
    // Unset values are copied as unset, so a clone does not gain a loudness or level. The sample
    // rates are not passed on here.
    other.loudness = loudness;
    other.input_level = input_level;
    other.output_level = output_level;
    other.SetPrewarmOnReset(GetPrewarmOnReset());
}

void DSP::ResetAndPrewarm(double sampleRate, int maxBufferSize)
{
    const bool remembered = GetPrewarmOnReset();
    // Uses the virtual setter, so a model that overrides it learns of both the forced value and
    // the return to the old one.
    SetPrewarmOnReset(true);
    try
    {
        Reset(sampleRate, maxBufferSize);
    }
    catch (...)
    {
        SetPrewarmOnReset(remembered);
        throw;
    }
    SetPrewarmOnReset(remembered);
}

double DSP::GetLoudness() const
{
    // Unlike the level getters, which answer 0.0 when unset, this throws; callers can ask
    // HasLoudness first.
    if (!loudness.has_value())
        throw std::runtime_error("Asked for loudness of a model that doesn't know how loud it is!");
    return *loudness;
}
} // namespace nam
