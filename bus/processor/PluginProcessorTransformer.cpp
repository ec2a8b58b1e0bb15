// The transformer stage of the main block: the neural transformer model in
// the chosen quality (a model bank of one set, which switches qualities
// without a click), and the IRON blend with the latency-aligned dry signal
// (audio thread).
#include "PluginProcessor.h"
#include "bus/common/StageMath.h"

#include <cmath>

namespace
{
inline float c01(float x) noexcept
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

template <class Delay>
void pushThrough(Delay& delay, juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
        delay.process(ch, buffer.getWritePointer(ch), n);
}
} // namespace

void DuzavuRevAudioProcessor::processModelStage(juce::AudioBuffer<float>& block, int n, float iron) noexcept
{
    const float boostDb = 16.0f * juce::jmax(iron - 1.0f, 0.0f);

    // 1-3. Dry copy aligned with the model, model input boosted by IRON > 100 %.
    for (int ch = 0; ch < 2; ++ch)
    {
        modelDryBuffer.copyFrom(ch, 0, block, ch, 0, n);
        modelBuffer.copyFrom(ch, 0, block, ch, 0, n);
    }
    pushThrough(modelAlignDelay, modelDryBuffer, 2, n);
    modelBuffer.applyGain(0, n, juce::Decibels::decibelsToGain(boostDb));

    // 4-10. Requested quality and the quality model block operation (the
    // slot heard, one run beside then crossfaded in real time, a replay of
    // the recent input offline): the bank's, as for the PRE.
    float request = (offline ? raw.bounceQuality : raw.realtimeQuality)->load(std::memory_order_relaxed);
    if (!std::isfinite(request))
        request = 0.0f;
    const int quality = juce::jlimit(0, 2, (int) std::lround(request));
    const bool ok = transformer.process(0, modelBuffer, 2, n, quality, offline);

    if (ok)
        modelBuffer.applyGain(0, n, juce::Decibels::decibelsToGain(8.05f - 0.75f * boostDb)); // 11. make-up
    else
        for (int ch = 0; ch < 2; ++ch) // 12. failure: the aligned dry signal
            modelBuffer.copyFrom(ch, 0, modelDryBuffer, ch, 0, n);

    // 13. IRON blend.
    const float mix = c01(iron);
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* d = modelDryBuffer.getReadPointer(ch);
        const float* m = modelBuffer.getReadPointer(ch);
        float* out = block.getWritePointer(ch);
        for (int i = 0; i < n; ++i)
            out[i] = rezazu::dsp::busSample(d[i] + (m[i] - d[i]) * mix);
    }
}
