// The block entry and the main block of the BUS (audio thread: no locks, no
// allocation, no file I/O).
#include "PluginProcessor.h"
#include "bus/dsp/MixLinkAmount.h"
#include "bus/common/StageMath.h"
#include "console/ConsoleStatus.h"

#include <cmath>

namespace
{
// Limits x to the range 0 to 1. A NaN fails both comparisons and comes back unchanged, so callers
// cannot count on a number in range for such input.
inline float c01(float x) noexcept
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// Eases 0..1 input with zero slope at both ends; input outside the range is clamped first. For
// example 0.25 gives 0.0625 * 2.5 = 0.156, while 0.5 stays 0.5.
inline float smoothstep(float x) noexcept
{
    const float y = c01(x);
    return y * y * (3.0f - 2.0f * y);
}

/** Sets the target (unless equal within float tolerance) and advances a
    smoother by a whole sub-block; returns its value at the end. */
template <typename Smoother>
float advance(Smoother& smoother, float target, int n) noexcept
{
    rezazu::dsp::setTargetUnlessEqual(smoother, target);
    // skip() lands exactly on the target when n covers the rest of the ramp.
    return smoother.skip(n);
}

/** The six block peaks kept as maxima across the pieces of one chunk. */
struct PeakMaxima
{
    // Starting from zero suits peaks, which are magnitudes. The maxima are needed because the
    // shared peak atomics hold one piece's result at a time.
    float in = 0, inL = 0, inR = 0, out = 0, outL = 0, outR = 0;
};
} // namespace

void DuzavuRevAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlockWithSupplyInput(buffer, midi, nullptr, false);
}

// Host bypass takes the same route with the chain unwanted, so the signal still goes through the
// aligned bypass and its fade instead of jumping to the raw input.
void DuzavuRevAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlockWithSupplyInput(buffer, midi, nullptr, true);
}

void DuzavuRevAudioProcessor::clearChainHistory() noexcept
{
    modelAlignDelay.reset();
    impulseAlignDelay.reset();
    oversamplingAlignDelay.reset();
    impulseResponse.reset();
    // The oversampler exists only once prepareToPlay has created it.
    if (oversampling != nullptr)
        oversampling->reset();
    saturation.reset();
    // The neural models too: their histories go back to the prewarmed idle
    // state, their converters to the primed state, and the quality switching
    // starts afresh.
    transformer.restoreIdleState();
}

void DuzavuRevAudioProcessor::processBlockWithSupplyInput(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                                          const rezazu::mixlink::Reading* reading,
                                                          bool bypassed) noexcept
{
    // 1. Gain-match reset after a state restore.
    if (gainMatchResetRequest.exchange(false))
    {
        // The exchange above consumes the request, so one restore causes one reset, made on the
        // thread that measures. Clearing both pending flags here also drops a result from before
        // the restore that nobody has picked up yet.
        gainMatch.reset();
        gainMatchApplyPending.store(false);
        gainMatchReleasePending.store(false);
    }

    // 2. Flush denormals for the whole call.
    const juce::ScopedNoDenormals noDenormals;

    // 3-6. Console context, heartbeat, sole-BUS count and A/B state.
    rezazu::console::Connection::AudioBlock consoleBlock(connection);
    auto* context = consoleBlock.context();
    // Kept as a member so that processMainBlock can reach the telemetry region. It is rewritten on
    // each call, null included, and is meant for use only while consoleBlock is alive.
    blockContext = context;
    // Without a console context these defaults stand: the chain runs as processed and the mix link
    // is reported as not usable.
    bool original = false;
    bool linkOk = false;
    if (context != nullptr)
    {
        // The beat comes before the early return further down, so an empty or bypassed block still
        // sends it.
        context->directory.heartbeat();
        const auto console = rezazu::console::readBlockConsole(*context, connection.tone, true);
        original = console.original;
        linkOk = console.linkOk;
    }
    consoleLinkOk.store(linkOk, std::memory_order_relaxed);
    offline = isNonRealtime();

    // 7-8.
    const bool wanted = !bypassed && !original;
    const int total = buffer.getNumSamples();
    const int channels = alignedBypass.usableChannels(buffer);
    // Returning here leaves the host's samples as they came. Mono passes this test but never
    // enters the chain: it only gets the chunk preparation and the fade below.
    if (!alignedBypass.isPrepared() || total <= 0 || (channels != 1 && channels != 2))
        return;
    alignedBypass.setWanted(wanted);
    const int blockSize = alignedBypass.getBlockSize();

    // 9-11. Chunks of at most the prepared block size.
    for (int start = 0; start < total;)
    {
        const int n = juce::jmin(blockSize, total - start);
        // This has to come before the chain, which overwrites the buffer in place. The dry buffer
        // read later is indexed from the start of this chunk, not from the start of the host
        // block.
        alignedBypass.cleanChunk(buffer, start, n, channels);

        // After a switch to bypass the chain keeps running until the fade reaches zero, because
        // the fade still needs the processed signal. The test is repeated for each chunk, so the
        // chain can come to rest partway through a long host block.
        const bool process = wanted || alignedBypass.currentFade() > 0.0f;
        if (process && channels == 2)
        {
            if (!wasProcessing)
            {
                // The chain rested while the listener heard the dry signal:
                // its histories still hold audio from before the bypass.
                clearChainHistory();
                wasProcessing = true;
            }

            PeakMaxima peaks;
            for (int done = 0; done < n;)
            {
                const int left = consoleLoad.samplesLeftInFrame();
                // Pieces end at analysis frame boundaries, so no piece spans two frames. A
                // remainder of zero means that a new frame is due. With a frame of 480 samples,
                // 100 of them left and a chunk of 600, the pieces are 100, 480 and 20.
                const int piece = juce::jmin(left > 0 ? left : consoleLoad.frameLength(), n - done);
                float* pointers[2] = {buffer.getWritePointer(0, start + done), buffer.getWritePointer(1, start + done)};
                // The view refers to the host's own memory, so the chain's in-place result lands
                // directly in the buffer.
                juce::AudioBuffer<float> view(pointers, 2, piece);
                processMainBlock(view, midi, reading, done);
                peaks.in = juce::jmax(peaks.in, inputPeak.load(std::memory_order_relaxed));
                peaks.inL = juce::jmax(peaks.inL, inputPeakLeft.load(std::memory_order_relaxed));
                peaks.inR = juce::jmax(peaks.inR, inputPeakRight.load(std::memory_order_relaxed));
                peaks.out = juce::jmax(peaks.out, outputPeak.load(std::memory_order_relaxed));
                peaks.outL = juce::jmax(peaks.outL, outputPeakLeft.load(std::memory_order_relaxed));
                peaks.outR = juce::jmax(peaks.outR, outputPeakRight.load(std::memory_order_relaxed));
                done += piece;
            }
            constexpr auto order = std::memory_order_release;
            // These stores replace the last piece's peaks with the maxima of the whole chunk;
            // otherwise a peak in an earlier piece would be lost to the meters.
            inputPeak.store(peaks.in, order);
            inputPeakLeft.store(peaks.inL, order);
            inputPeakRight.store(peaks.inR, order);
            outputPeak.store(peaks.out, order);
            outputPeakLeft.store(peaks.outL, order);
            outputPeakRight.store(peaks.outR, order);
        }
        else if (channels == 2)
        {
            // Makes the next processed chunk clear the chain's histories first.
            wasProcessing = false;
            const auto& dry = alignedBypass.getDryBuffer();
            const auto& readings = outputStage.measureBypass(
                buffer.getReadPointer(0, start), buffer.getReadPointer(1, start), dry.getReadPointer(0),
                dry.getReadPointer(1), n, meterResetRequest.exchange(false));
            rezazu::bus::publishMeterReadings(readings, *this);
            // The chain did not run, so its meters are set to zero rather than left at their last
            // processed values.
            consoleLoadMeter.store(0.0f, std::memory_order_release);
            glueReduction.store(0.0f, std::memory_order_release);
            gainReductionDb.store(0.0f, std::memory_order_release);
            preLinkCount.store(0, std::memory_order_release);
        }

        // Runs for mono and stereo, processed or not, and after the bypass measurement, which
        // therefore sees the buffer before the fade.
        alignedBypass.applyFade(buffer, start, n, channels);
        start += n;
    }
    // 12. The console block ends with consoleBlock (acknowledges the context).
}

void DuzavuRevAudioProcessor::processMainBlock(juce::AudioBuffer<float>& block, juce::MidiBuffer&,
                                               const rezazu::mixlink::Reading*, int offset) noexcept
{
    // 1. Preconditions.
    const int n = block.getNumSamples();
    // The limit on n matters for the work buffers: prepareToPlay allocated them for
    // preparedBlockSize samples, and the resizing below reuses that memory instead of allocating
    // on the audio thread.
    if (block.getNumChannels() < 2 || n < 1 || oversampling == nullptr || n > preparedBlockSize)
        return;

    const juce::ScopedNoDenormals noDenormals;
    constexpr auto relaxed = std::memory_order_relaxed;

    // 2. Parameters.
    const float drive = advance(driveSmoother, raw.drive->load(relaxed) * 0.01f, n);
    // A raw value of 50 becomes 0.5. The smoother moves once per piece, and the whole piece uses
    // the value reached at its end. At 48 kHz the 0.08 s ramp lasts about 3840 samples, so a piece
    // of 480 covers an eighth of it.
    const float load = advance(loadSmoother, raw.load->load(relaxed) * 0.01f, n);
    const float iron = advance(ironSmoother, raw.iron->load(relaxed) * 0.01f, n);
    glue.setGlue(raw.glue->load(relaxed) * 0.01f);
    const float characterChoice = raw.character->load(relaxed);
    const bool alive = raw.alive->load(relaxed) > 0.5f;
    const bool gainMatchOn = raw.gainmatch->load(relaxed) > 0.5f;
    sweet.setParameters(raw.sweet->load(relaxed) > 0.5f, raw.sweetamount->load(relaxed));

    // 3. Gain-match edge.
    gainMatch.setSwitch(gainMatchOn);

    // 4. Work buffers.
    for (auto* work : {&impulseDryBuffer, &impulseWetBuffer, &modelDryBuffer, &modelBuffer, &saturationBuffer})
        work->setSize(2, n, false, false, true);
    for (int ch = 0; ch < 2; ++ch)
    {
        // Two copies are needed because the impulse stage delays one and convolves the other, both
        // in place, before it writes the blend back to the block.
        impulseDryBuffer.copyFrom(ch, 0, block, ch, 0, n);
        impulseWetBuffer.copyFrom(ch, 0, block, ch, 0, n);
    }

    // 5. Input analysis.
    const auto levels = consoleLoad.analyseInput(block.getReadPointer(0), block.getReadPointer(1), n);

    // 6. Mix-link amount.
    const auto link = rezazu::bus::readMixLink(raw.mixlink->load(relaxed) > 0.5f, consoleLinkOk.load(relaxed),
                                               blockContext != nullptr ? blockContext->telemetry.region() : nullptr,
                                               juce::Time::getMillisecondCounter());
    preLinkCount.store(link.preLinkCount, std::memory_order_release);
    // The link goes in before the activity update; saturation later reads it back through
    // linkAmount() rather than using the raw value.
    consoleLoad.setLink(link.rawLink, n);

    // 7. Breathe depth target.
    saturation.setBreathe(raw.breathe->load(relaxed));

    // 8. Activity and effective load.
    const float effectiveLoad = consoleLoad.updateActivity(load);
    consoleLoadMeter.store(effectiveLoad, std::memory_order_release);

    // 9. Character smoothing.
    const float character = consoleLoad.smoothCharacter(characterChoice, n);

    // 10-12. Impulse response and transformer.
    const float driveShape = smoothstep(drive);
    // The impulse stage must come first: it rebuilds the block from the copies taken above and
    // would overwrite anything the transformer had done.
    processImpulseStage(block, n, driveShape);
    processModelStage(block, n, iron);

    // 13. Oversampled saturation, then the drive make-up.
    {
        juce::dsp::AudioBlock<float> io(block.getArrayOfWritePointers(), 2, (size_t) n);
        juce::dsp::AudioBlock<float> scratch(saturationBuffer.getArrayOfWritePointers(), 2, (size_t) n);
        saturation.process(io, scratch, *oversampling, oversamplingAlignDelay,
                           {drive, effectiveLoad, consoleLoad.linkAmount(), character});
    }
    // The make-up follows the same eased curve as the impulse blend: 0 dB at no drive, 1.2 dB (a
    // factor of about 1.15) at half drive and 2.4 dB at full drive.
    block.applyGain(juce::Decibels::decibelsToGain(2.4f * driveShape));

    // 14. Glue and alive.
    {
        juce::dsp::AudioBlock<float> io(block.getArrayOfWritePointers(), 2, (size_t) n);
        const auto reduction = glue.process(io, {character, alive, raw.busaliveamount->load(relaxed), effectiveLoad});
        glueReduction.store(reduction.reduction, std::memory_order_release);
        gainReductionDb.store(reduction.reductionDb, std::memory_order_release);
    }

    // 15. Sweet EQ.
    sweet.process(juce::dsp::AudioBlock<float>(block.getArrayOfWritePointers(), 2, (size_t) n));

    // 16. Output gain, meters and loudness.
    const float outputDb = raw.output->load(relaxed);
    // The levels were measured on the input before the chain overwrote it. Exchanging the reset
    // flag hands a reset request to a single piece.
    const auto& readings = outputStage.process(block.getWritePointer(0), block.getWritePointer(1), n, outputDb, levels,
                                               meterResetRequest.exchange(false));
    rezazu::bus::publishMeterReadings(readings, *this);

    // 17. Gain match against the aligned dry samples of this piece.
    if (gainMatch.isMeasuring())
    {
        // The offset selects the dry samples that belong to this piece: after a first piece of 100
        // samples, the second reads from index 100. A dry buffer with one channel serves for both
        // sides.
        const auto& dry = alignedBypass.getDryBuffer();
        const auto outcome = gainMatch.measure(dry.getReadPointer(0, offset),
                                               dry.getReadPointer(juce::jmin(1, dry.getNumChannels() - 1), offset), n,
                                               readings.outputEnergy, outputDb);
        rezazu::bus::publishGainMatch(outcome, gainMatch, *this);
    }
}

// Blends the convolved signal with the dry one by s. The dry copy is first delayed by the latency
// of the resampled impulse, so both paths line up and the stage's delay stays the same at any s.
void DuzavuRevAudioProcessor::processImpulseStage(juce::AudioBuffer<float>& block, int n, float s) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
        impulseAlignDelay.process(ch, impulseDryBuffer.getWritePointer(ch), n);

    // A piece of 1200 samples is convolved as 512, 512 and 176. This runs even when s is zero, so
    // the convolution's history is current when the drive comes up.
    for (int offset = 0; offset < n; offset += impulseChunkSize)
    {
        const int chunk = juce::jmin(impulseChunkSize, n - offset);
        impulseResponse.process(impulseWetBuffer.getWritePointer(0, offset),
                                impulseWetBuffer.getWritePointer(1, offset), chunk);
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        const float* wet = impulseWetBuffer.getReadPointer(ch);
        const float* dry = impulseDryBuffer.getReadPointer(ch);
        float* out = block.getWritePointer(ch);
        // The two weights add up to one: s = 0.25 takes a quarter of the wet sample and three
        // quarters of the delayed dry one.
        for (int i = 0; i < n; ++i)
            out[i] = rezazu::dsp::busSample(s * wet[i] + (1.0f - s) * dry[i]);
    }
}
