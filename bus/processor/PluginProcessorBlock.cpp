// The block entry and the main block of the BUS (audio thread).
#include "PluginProcessor.h"
#include "bus/dsp/StageMath.h"

#include <cmath>

namespace
{
inline float c01(float x) noexcept
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

inline float smoothstep(float x) noexcept
{
    const float y = c01(x);
    return y * y * (3.0f - 2.0f * y);
}

/** Advances a smoother by a whole sub-block and returns its end value. */
template <typename Smoother>
float advance(Smoother& smoother, int n) noexcept
{
    // skip() lands exactly on the target when n covers the rest of the ramp.
    return smoother.skip(n);
}
} // namespace

void DuzavuRevAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlockWithSupplyInput(buffer, midi, nullptr, false);
}

void DuzavuRevAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlockWithSupplyInput(buffer, midi, nullptr, true);
}

bool DuzavuRevAudioProcessor::consoleWantsOriginal() noexcept
{
    return consoleOriginal.load(std::memory_order_relaxed);
}

void DuzavuRevAudioProcessor::clearChainHistory() noexcept
{
    modelAlignDelay.reset();
    impulseAlignDelay.reset();
    oversamplingAlignDelay.reset();
    impulseResponse.reset();
}

void DuzavuRevAudioProcessor::processBlockWithSupplyInput(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                                          const rezazu::mixlink::Reading* reading, bool bypassed) noexcept
{
    if (gainMatchResetRequest.exchange(false))
    {
        gainMatchApplyPending.store(false);
        gainMatchReleasePending.store(false);
    }

    const juce::ScopedNoDenormals noDenormals;

    const bool original = consoleWantsOriginal();
    const bool wanted = ! bypassed && ! original;

    const int total = buffer.getNumSamples();
    const int channels = alignedBypass.usableChannels(buffer);
    if (! alignedBypass.isPrepared() || total <= 0 || (channels != 1 && channels != 2))
        return;

    alignedBypass.setWanted(wanted);
    const int blockSize = alignedBypass.getBlockSize();

    for (int start = 0; start < total;)
    {
        const int n = juce::jmin(blockSize, total - start);
        alignedBypass.cleanChunk(buffer, start, n, channels);

        const bool process = wanted || alignedBypass.currentFade() > 0.0f;
        if (process && channels == 2)
        {
            if (! wasProcessing)
            {
                // The chain rested while the listener heard the dry signal:
                // its histories hold audio from before the bypass.
                clearChainHistory();
                wasProcessing = true;
            }

            for (int done = 0; done < n;)
            {
                const int piece = juce::jmin(frameLength - frameFill, n - done);
                float* pointers[2] = { buffer.getWritePointer(0, start + done), buffer.getWritePointer(1, start + done) };
                juce::AudioBuffer<float> view(pointers, 2, piece);
                processMainBlock(view, midi, reading, done);
                done += piece;
            }
        }
        else if (channels == 2)
        {
            wasProcessing = false;
            consoleLoadMeter.store(0.0f, std::memory_order_release);
            glueReduction.store(0.0f, std::memory_order_release);
            gainReductionDb.store(0.0f, std::memory_order_release);
            preLinkCount.store(0, std::memory_order_release);
        }

        alignedBypass.applyFade(buffer, start, n, channels);
        start += n;
    }
}

void DuzavuRevAudioProcessor::processMainBlock(juce::AudioBuffer<float>& block, juce::MidiBuffer&,
                                               const rezazu::mixlink::Reading*, int) noexcept
{
    const int n = block.getNumSamples();
    if (block.getNumChannels() < 2 || n < 1 || n > preparedBlockSize)
        return;

    const juce::ScopedNoDenormals noDenormals;

    driveSmoother.setTargetValue(raw.drive->load(std::memory_order_relaxed) * 0.01f);
    loadSmoother.setTargetValue(raw.load->load(std::memory_order_relaxed) * 0.01f);
    ironSmoother.setTargetValue(raw.iron->load(std::memory_order_relaxed) * 0.01f);
    const float drive = advance(driveSmoother, n);
    advance(loadSmoother, n);
    const float iron = advance(ironSmoother, n);

    for (auto* work : { &impulseDryBuffer, &impulseWetBuffer, &modelDryBuffer, &modelBuffer, &saturationBuffer })
        work->setSize(2, n, true, false, true);
    for (int ch = 0; ch < 2; ++ch)
    {
        impulseDryBuffer.copyFrom(ch, 0, block, ch, 0, n);
        impulseWetBuffer.copyFrom(ch, 0, block, ch, 0, n);
    }

    frameFill += n;
    if (frameFill >= frameLength)
        frameFill = 0;

    const float driveShape = smoothstep(drive);
    processImpulseStage(block, n, driveShape);
    processModelStage(block, n, iron);

    block.applyGain(juce::Decibels::decibelsToGain(2.4f * driveShape));
}

void DuzavuRevAudioProcessor::processImpulseStage(juce::AudioBuffer<float>& block, int n, float s) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        float* d = impulseDryBuffer.getWritePointer(ch);
        for (int i = 0; i < n; ++i)
        {
            impulseAlignDelay.pushSample(ch, d[i]);
            d[i] = impulseAlignDelay.popSample(ch);
        }
    }

    for (int offset = 0; offset < n; offset += 512)
    {
        const int chunk = juce::jmin(512, n - offset);
        float* pointers[2] = { impulseWetBuffer.getWritePointer(0, offset), impulseWetBuffer.getWritePointer(1, offset) };
        juce::dsp::AudioBlock<float> wetBlock(pointers, 2, (size_t) chunk);
        impulseResponse.process(juce::dsp::ProcessContextReplacing<float>(wetBlock));
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        const float* wet = impulseWetBuffer.getReadPointer(ch);
        const float* dry = impulseDryBuffer.getReadPointer(ch);
        float* out = block.getWritePointer(ch);
        for (int i = 0; i < n; ++i)
            out[i] = rezazu::dsp::busSample(s * wet[i] + (1.0f - s) * dry[i]);
    }
}

void DuzavuRevAudioProcessor::processModelStage(juce::AudioBuffer<float>& block, int n, float iron) noexcept
{
    // Until the transformer models are prepared the stage passes its aligned
    // dry signal: IRON then blends dry with dry.
    for (int ch = 0; ch < 2; ++ch)
    {
        float* out = block.getWritePointer(ch);
        float* d = modelDryBuffer.getWritePointer(ch);
        float* m = modelBuffer.getWritePointer(ch);
        for (int i = 0; i < n; ++i)
        {
            modelAlignDelay.pushSample(ch, out[i]);
            d[i] = modelAlignDelay.popSample(ch);
            m[i] = d[i];
        }
        const float mix = c01(iron);
        for (int i = 0; i < n; ++i)
            out[i] = rezazu::dsp::busSample(d[i] + (m[i] - d[i]) * mix);
    }
}
