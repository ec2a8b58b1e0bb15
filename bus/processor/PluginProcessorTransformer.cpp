// The transformer stage of the main block: the neural transformer model in
// the chosen quality, click-free quality switching, and the IRON blend with
// the latency-aligned dry signal (audio thread).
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
    {
        float* data = buffer.getWritePointer(ch);
        for (int i = 0; i < n; ++i)
        {
            delay.pushSample(ch, data[i]);
            data[i] = delay.popSample(ch);
        }
    }
}
} // namespace

void DuzavuRevAudioProcessor::processModelStage(juce::AudioBuffer<float>& block, int n, float iron) noexcept
{
    auto& set = transformer;
    const float boostDb = 16.0f * juce::jmax(iron - 1.0f, 0.0f);

    // 1-3. Dry copy aligned with the model, model input boosted by IRON > 100 %.
    for (int ch = 0; ch < 2; ++ch)
    {
        modelDryBuffer.copyFrom(ch, 0, block, ch, 0, n);
        modelBuffer.copyFrom(ch, 0, block, ch, 0, n);
    }
    pushThrough(modelAlignDelay, modelDryBuffer, 2, n);
    modelBuffer.applyGain(0, n, juce::Decibels::decibelsToGain(boostDb));

    // 4-5. Requested and effective quality.
    float request = (offline ? raw.bounceQuality : raw.realtimeQuality)->load(std::memory_order_relaxed);
    if (!std::isfinite(request))
        request = 0.0f;
    int q = juce::jlimit(0, 2, (int) std::lround(request));
    if (!set.ecoAvailable && q == 0)
        q = 1;

    bool ok = set.ready && n >= 1 && n <= set.maxBlock && modelBuffer.getNumChannels() > 0;
    const int historyLength = set.history.getNumSamples();

    // 7. Switching.
    if (ok)
    {
        if (set.activeSlot < 0)
        {
            set.activeSlot = q;
            set.pendingSlot = q;
        }
        else if (offline && q != set.activeSlot)
        {
            // Prime the new slot with the last 200 ms of model input, then
            // take over at once.
            auto& slot = set.slots[(size_t) q];
            for (int done = 0; ok && done < historyLength;)
            {
                const int chunk = juce::jmin(set.maxBlock, historyLength - done);
                set.primeBuffer.setSize(2, chunk, false, false, true);
                for (int ch = 0; ch < 2; ++ch)
                {
                    const int first = (set.historyWritePos + done) % historyLength;
                    const int firstPart = juce::jmin(chunk, historyLength - first);
                    set.primeBuffer.copyFrom(ch, 0, set.history, ch, first, firstPart);
                    if (firstPart < chunk)
                        set.primeBuffer.copyFrom(ch, firstPart, set.history, ch, 0, chunk - firstPart);
                }
                ok = slot.processInPlace(set.primeBuffer, 2);
                if (ok)
                    pushThrough(set.alignDelays[(size_t) q], set.primeBuffer, 2, chunk);
                done += chunk;
            }
            set.activeSlot = q;
            set.pendingSlot = q;
            set.pendingCountdown = 0;
            set.fadePos = 0;
        }
        else
        {
            // A crossfade that is already running finishes first: turning
            // back to the old slot or on to a third one mid-fade would jump
            // from the partly faded mix back to the old model.
            const bool fading = set.pendingSlot != set.activeSlot && set.fadePos > 0;
            if (q != set.pendingSlot && !fading)
            {
                set.pendingSlot = q;
                set.pendingCountdown = historyLength;
                set.fadePos = 0;
            }
            if (set.pendingSlot != set.activeSlot)
            {
                set.pendingBuffer.setSize(2, n, false, false, true);
                for (int ch = 0; ch < 2; ++ch)
                    set.pendingBuffer.copyFrom(ch, 0, modelBuffer, ch, 0, n);
            }
        }
    }

    if (ok)
    {
        // 8. Model input history.
        for (int i = 0; i < n;)
        {
            const int part = juce::jmin(n - i, historyLength - set.historyWritePos);
            for (int ch = 0; ch < 2; ++ch)
                set.history.copyFrom(ch, set.historyWritePos, modelBuffer, ch, i, part);
            set.historyWritePos = (set.historyWritePos + part) % historyLength;
            i += part;
        }

        // 9. The slot heard now.
        ok =
            set.slots[(size_t) set.activeSlot].processInPlace(modelBuffer, juce::jmin(modelBuffer.getNumChannels(), 2));
        if (ok)
            pushThrough(set.alignDelays[(size_t) set.activeSlot], modelBuffer, 2, n);
    }

    // 10. The slot being faded in.
    if (ok && set.pendingSlot != set.activeSlot)
    {
        ok = set.slots[(size_t) set.pendingSlot].processInPlace(set.pendingBuffer, 2);
        if (ok)
        {
            pushThrough(set.alignDelays[(size_t) set.pendingSlot], set.pendingBuffer, 2, n);
            float* m0 = modelBuffer.getWritePointer(0);
            float* m1 = modelBuffer.getWritePointer(1);
            const float* p0 = set.pendingBuffer.getReadPointer(0);
            const float* p1 = set.pendingBuffer.getReadPointer(1);
            for (int i = 0; i < n; ++i)
            {
                if (set.pendingCountdown >= 1)
                {
                    --set.pendingCountdown;
                    continue;
                }
                ++set.fadePos;
                const float t = c01((float) set.fadePos / (float) set.fadeLength);
                m0[i] += (p0[i] - m0[i]) * t;
                m1[i] += (p1[i] - m1[i]) * t;
            }
            if (set.fadePos >= set.fadeLength)
            {
                set.activeSlot = set.pendingSlot;
                set.fadePos = 0;
            }
        }
    }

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
