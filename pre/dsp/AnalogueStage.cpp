/*
 * Runs the analogue stage for one internal character, either on a whole oversampled block or one
 * sample at a time. Both paths move the same per-channel state through the same formulas, using
 * coefficients that depend only on the sample rates. The block path cleans its parameters, derives
 * the values that stay constant over the block and hands everything to a kernel from the table
 * picked at start-up. State carries over from block to block until a reset, so blocks must arrive
 * in signal order.
 */
#include "pre/dsp/AnalogueStage.h"

#include "pre/dsp/AnalogueKernel.h"
#include "pre/dsp/CpuFeatures.h"

namespace rezazu::pre
{
// Only the Transformer pair gets derived values; other characters keep the defaults. A headroom
// drive of 0.5 gives 12 dB: gain about 3.98, inverse about 0.251, power about 2.14.
TransformerBlockSettings TransformerBlockSettings::forBlock(int internal, float headroomDrive) noexcept
{
    TransformerBlockSettings settings;
    if (internal != transformerPair)
        return settings;
    const float driveDb = 24.0f * (std::isfinite(headroomDrive) ? headroomDrive : 0.0f);
    settings.gain = driveDb > -100.0f ? std::pow(10.0f, driveDb / 20.0f) : 0.0f;
    // The floor keeps the inverse finite, at most 1000, even when the gain is 0.
    settings.inverse = 1.0f / std::max(settings.gain, 0.001f);
    settings.power = std::pow(settings.gain, 0.55f);
    return settings;
}

AnalogueCoefficients AnalogueCoefficients::forRates(double oversampledRate, double hostRate) noexcept
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    const double fs = rezazu::dsp::usableSampleRate(hostRate);
    // An oversampled rate that is non-finite or below the host rate falls back to the host rate.
    const double fo = std::isfinite(oversampledRate) && oversampledRate >= fs ? oversampledRate : fs;
    // The result is the share of the old value a one-pole step keeps, so after the given time 1/e
    // of a difference remains. At 384 kHz, 1.5 ms is 576 samples and gives about 0.99827.
    auto time = [fo](double seconds) { return (float) std::exp(-1.0 / (seconds * fo)); };
    auto corner = [](double hz, double rate) { return (float) std::exp(-twoPi * hz / rate); };

    AnalogueCoefficients k;
    k.attack = time(0.0015);
    k.release = time(0.18);
    k.peakDecay = time(0.08);
    k.smoothing = time(0.18);
    k.soft = time(0.0065);
    k.low = corner(28.0, fo);
    k.upper = corner(1800.0, fo);
    k.drivenLow = corner(180.0, fo);
    k.drivenAttack = time(0.01);
    k.dcBlocker = corner(7.0, fo);
    k.hostDcBlocker = corner(7.0, fs);
    return k;
}

AnalogueStage::AnalogueStage() noexcept
    : analogueCoefficients(AnalogueCoefficients::forRates(8.0 * 48000.0, 48000.0))
    , tables(&preDspTables())
{
}

void AnalogueStage::prepare(double hostRate, double oversampledRate) noexcept
{
    // Mind the order: forRates takes the oversampled rate first, the reverse of this method.
    analogueCoefficients = AnalogueCoefficients::forRates(oversampledRate, hostRate);
    reset();
}

void AnalogueStage::reset() noexcept
{
    channelStates = {};
}

template <int T>
float AnalogueStage::processAnalogueSample(float x, ChannelState& state, int channel, float headroomDrive,
                                           float inputPush, float texture, const TransformerBlockSettings& settings,
                                           float* side) const noexcept
{
    // The state must move before shaping: the peak hold then already covers this sample, which
    // keeps its position on the curves within -1 to 1.
    analogue::advance<T, float>(x, state, analogueCoefficients, settings.gain);
    // The last three fields keep their defaults, so the drive terms and the heat are looked up for
    // each sample. The DC blocker is not part of this path.
    const analogue::BlockValues block{tables,    headroomDrive,
                                      inputPush, 0.01f * texture,
                                      settings,  T == transformerPair && channel == 1 ? 0.990832f : 1.0f};
    float sideValue = 0.0f;
    const float y = analogue::shape<T>(x, analogue::moved(state), block, sideValue);
    if (side != nullptr)
        *side = sideValue;
    return y;
}

namespace
{
// Chosen during static initialisation, before any audio thread exists.
const AnalogueKernel* const chosenKernels = cpuRunsAvx2Fma() ? avx2AnalogueKernels() : portableAnalogueKernels();
} // namespace

// Applies the same cleaning in place as the kernels apply to their input. The finite test has to
// come first, because std::clamp passes NaN through.
void AnalogueStage::limitInput(juce::dsp::AudioBlock<float> block) noexcept
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        float* x = block.getChannelPointer(ch);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            x[i] = std::isfinite(x[i]) ? std::clamp(x[i], -analogueInputLimit, analogueInputLimit) : 0.0f;
    }
}

bool AnalogueStage::usesAvx2Kernels() noexcept
{
    return chosenKernels != portableAnalogueKernels();
}

// Works in place on at most two channels and returns the largest difference between shaped output
// and cleaned input, taken before the DC blocker.
float AnalogueStage::process(juce::dsp::AudioBlock<float> up, int internal, const AnalogueBlockInputs& inputs,
                             float* const* side) noexcept
{
    const float headroomDrive = rezazu::dsp::c01(inputs.headroomDrive);
    const float texture = std::isfinite(inputs.texture) ? std::clamp(inputs.texture, 0.0f, 150.0f) : 0.0f;
    // Keeps the index inside the eight-entry kernel table.
    const int character = std::clamp(internal, 0, characterCount - 1);
    const float inputPush = std::isfinite(inputs.inputPush) ? std::clamp(inputs.inputPush, 0.0f, 0.2f) : 0.0f;
    // The channel scale and null drive terms are placeholders that the kernel replaces in its own
    // copy for each channel. The two levels let it skip heat lookups: with headroom drive 0.5 and
    // no push, full heat starts at 3.01 dB.
    const analogue::BlockValues block{
        tables,
        headroomDrive,
        inputPush,
        0.01f * texture,
        TransformerBlockSettings::forBlock(character, headroomDrive),
        1.0f,
        nullptr,
        analogue::BlockValues::fullHeatLevel(headroomDrive, inputPush),
        analogue::BlockValues::quietHeatLevel(analogue::quietHeat(character), headroomDrive, inputPush)};

    float* channels[2] = {nullptr, nullptr};
    const int numChannels = std::min((int) up.getNumChannels(), 2);
    for (int ch = 0; ch < numChannels; ++ch)
        channels[ch] = up.getChannelPointer((size_t) ch);
    return chosenKernels[character](channelStates, analogueCoefficients, channels, numChannels,
                                    (int) up.getNumSamples(), side, block);
}

// The template body lives in this source file, so other sources can link only to the instances
// listed here; a new character needs its own entry.
template float AnalogueStage::processAnalogueSample<0>(float, ChannelState&, int, float, float, float,
                                                       const TransformerBlockSettings&, float*) const noexcept;
template float AnalogueStage::processAnalogueSample<1>(float, ChannelState&, int, float, float, float,
                                                       const TransformerBlockSettings&, float*) const noexcept;
template float AnalogueStage::processAnalogueSample<2>(float, ChannelState&, int, float, float, float,
                                                       const TransformerBlockSettings&, float*) const noexcept;
template float AnalogueStage::processAnalogueSample<3>(float, ChannelState&, int, float, float, float,
                                                       const TransformerBlockSettings&, float*) const noexcept;
template float AnalogueStage::processAnalogueSample<4>(float, ChannelState&, int, float, float, float,
                                                       const TransformerBlockSettings&, float*) const noexcept;
template float AnalogueStage::processAnalogueSample<5>(float, ChannelState&, int, float, float, float,
                                                       const TransformerBlockSettings&, float*) const noexcept;
template float AnalogueStage::processAnalogueSample<6>(float, ChannelState&, int, float, float, float,
                                                       const TransformerBlockSettings&, float*) const noexcept;
template float AnalogueStage::processAnalogueSample<7>(float, ChannelState&, int, float, float, float,
                                                       const TransformerBlockSettings&, float*) const noexcept;
} // namespace rezazu::pre
