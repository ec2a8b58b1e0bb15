// The block entry and the main block of the PRE (audio thread: no locks, no
// allocation, no file I/O).
#include "PluginProcessor.h"
#include "bus/common/StageMath.h"
#include "console/ConsoleStatus.h"
#include "console/ToneControl.h"
#include "pre/dsp/SupplyTelemetry.h"

#include <cmath>

namespace
{
/** Sets the target (unless equal within float tolerance) and advances a
    smoother by a whole sub-block; returns its value at the end. */
template <typename Smoother>
float advance(Smoother& smoother, float target, int n) noexcept
{
    // The target goes in before the skip, so the returned value already contains n steps towards
    // it. The caller uses that single value for the whole sub-block, which makes block-rate
    // parameters move in steps of one sub-block.
    rezazu::dsp::setTargetUnlessEqual(smoother, target);
    return smoother.skip(n);
}

// Levels at or below -100 dB become exact silence instead of a tiny gain: 20 dB gives 10, 0 dB
// gives 1, -100 dB gives 0. NaN fails the comparison and gives 0 as well.
float decibelsToGain(float db) noexcept
{
    return db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f;
}

// Guards raw parameter values before they reach a smoother, where one NaN would stay in the
// running value, or a cast to int, which is undefined for NaN and infinity.
float finiteOr(float x, float fallback) noexcept
{
    return std::isfinite(x) ? x : fallback;
}
} // namespace

void RozuraZurAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlockWithSupplyInput(buffer, midi, nullptr, false);
}

void RozuraZurAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Host bypass takes the same route as normal processing, so the change to the dry signal is
    // faded and the console heartbeat continues.
    processBlockWithSupplyInput(buffer, midi, nullptr, true);
}

// Forgets the audio held in the chain's delays, filters and oversamplers. Parameter smoothers, the
// chosen character and the output gain are left alone, so the chain resumes with its settings but
// without old sound.
void RozuraZurAudioProcessor::clearChainHistory() noexcept
{
    for (auto* oversampler : {analogueOversampler.get(), sideOversampler.get()})
        if (oversampler != nullptr)
            oversampler->reset();
    for (auto* delay :
         {&neuralLatencyDelayA, &neuralLatencyDelayB, &oversamplerLatencyDelay, &totalLatencyDelay, &neuralBypassDelay})
        delay->reset();
    kernelHistory.clear();
    dryWetMixer.reset();
    analogue.reset();
    toneFilters.reset();
    neuralDcState = {};
    supplySag.reset();
    aliveWidth.reset();
    neuralModels.restoreIdleState();
}

// Reads the console state once for the whole host block, then splits the audio into chunks of at
// most the prepared size. Each chunk either runs the main block or rests on the dry signal, and
// the fade is applied afterwards. The console is acknowledged at the end even if no audio was
// processed.
void RozuraZurAudioProcessor::processBlockWithSupplyInput(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                                          const rezazu::mixlink::Reading* reading,
                                                          bool bypassed) noexcept
{
    // 1. Level-match reset after a state restore (the last result stays).
    if (resetRequest.exchange(false))
    {
        // The exchange above clears the request as it reads it, so one request causes one reset,
        // and a request set later is caught by the next block.
        levelMatch.resetWithSwitch();
        levelMatchDone.store(false);
        levelMatchResultOk.store(false);
    }

    // 2. Flush denormals for the whole call.
    const juce::ScopedNoDenormals noDenormals;

    // 3-6. Console context, sole-BUS count, A/B state and tone values.
    rezazu::console::Connection::AudioBlock consoleBlock(connection);
    auto* context = consoleBlock.context();
    // Kept as a member so that processMainBlock and restBlock can reach the context. They run
    // while consoleBlock is still alive; the pointer is set anew on every call and may be null.
    blockContext = context;
    bool original = false;
    rezazu::console::ToneValues tone;
    consoleLinkOk = false;
    if (context != nullptr)
    {
        const auto console = rezazu::console::readBlockConsole(*context, connection.tone, false);
        original = console.original;
        consoleLinkOk = console.linkOk;
        // Without a working link the tone keeps its default values, while the A/B state read above
        // still counts.
        if (consoleLinkOk)
            tone = console.tone;
    }
    tonePreDriveDb = tone.preDriveDb;
    toneAliveAmount = tone.preAlive;
    // The clamped factor drives the supply target, and a non-finite amount falls back to 1. The
    // unclamped toneAliveAmount is also kept, because the stereo width stage receives it directly.
    toneAliveFactor = std::isfinite(toneAliveAmount) ? juce::jlimit(0.0, 4.0, (double) toneAliveAmount) : 1.0;
    supplySag.consoleSupply.supplyTarget = toneAliveFactor;
    offline = isNonRealtime();
    // Armed by every real-time block and consumed by the first offline one that reaches the neural
    // decision or the rest path. That block may jump the neural blend to its target instead of
    // ramping.
    if (!offline)
        offlineRenderStarts = true;

    // 7. The own telemetry counts only while processing under a single BUS.
    const bool wanted = !bypassed && !original;
    if ((!wanted || !consoleLinkOk) && context != nullptr)
        context->telemetry.withdraw();

    // 8-11.
    const int total = buffer.getNumSamples();
    const int channels = alignedBypass.usableChannels(buffer);
    // An unprepared or empty block, or an unusable channel count, skips the audio but still
    // reaches the console acknowledgement below.
    if (alignedBypass.isPrepared() && total > 0 && (channels == 1 || channels == 2))
    {
        alignedBypass.setWanted(wanted);
        const int blockSize = alignedBypass.getBlockSize();
        // Hosts may deliver more samples than were prepared, and processMainBlock refuses such a
        // block. With a prepared size of 512, a block of 1000 samples runs as 512 and then 488.
        for (int start = 0; start < total;)
        {
            const int n = juce::jmin(blockSize, total - start);
            alignedBypass.cleanChunk(buffer, start, n, channels);
            // Channels beyond the second are never processed.
            for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
                buffer.clear(ch, start, n);

            // Read again for each chunk because applyFade moves the fade at the end of the loop. A
            // long block can therefore start fading and finish resting.
            const bool fading = alignedBypass.currentFade() > 0.0f;
            // When processing is no longer wanted, the chain keeps running until the fade reaches
            // 0; otherwise the fade-out would have no processed signal to fade from.
            if (wanted || fading)
            {
                if (!wasProcessing)
                {
                    // The chain rested while the listener heard the dry
                    // signal: its histories still hold audio from before.
                    clearChainHistory();
                    wasProcessing = true;
                }
                // For mono the second pointer repeats channel 0 to avoid indexing a missing
                // channel; the view is then created with one channel and does not use it.
                float* pointers[2] = {buffer.getWritePointer(0, start),
                                      buffer.getWritePointer(juce::jmin(1, channels - 1), start)};
                juce::AudioBuffer<float> view(pointers, channels, n);
                // The link flag is false during a fade-out, so the chain can still sound without
                // writing as an active unit the telemetry that was withdrawn above.
                processMainBlock(view, midi, reading, wanted && consoleLinkOk);
            }
            else
            {
                // Resting on the dry signal: only the peak meters move.
                wasProcessing = false;
                const auto& dry = alignedBypass.getDryBuffer();
                const float* in[2] = {buffer.getReadPointer(0, start),
                                      buffer.getReadPointer(juce::jmin(1, channels - 1), start)};
                const float pIn = rezazu::pre::peakOf(in, channels, n);
                const float pOut =
                    dry.hasBeenCleared() ? 0.0f : rezazu::pre::peakOf(dry.getArrayOfReadPointers(), channels, n);
                rezazu::pre::decayMeter(meterLevels[rezazu::pre::inputPeakMeter], 0.88f, pIn);
                rezazu::pre::decayMeter(meterLevels[rezazu::pre::outputPeakMeter], 0.88f, pOut);
                meterLevels[rezazu::pre::activityMeter].store(0.0f, std::memory_order_release);
                meterLevels[rezazu::pre::driveMeter].store(0.0f, std::memory_order_release);
            }
            alignedBypass.applyFade(buffer, start, n, channels);
            start += n;
        }
    }

    // 12. Acknowledge the console state and refresh the heartbeat. Settled
    // means the output already is what this block's console state asks for;
    // a block without samples moves no fade, so it acknowledges 0 until the
    // audio has caught up.
    if (context != nullptr && context->directory.ownSlot() != nullptr)
    {
        // The acknowledged codes are 2 for the original, 1 for the processed state and 0 while the
        // fade is still on its way.
        const bool settled = alignedBypass.isSettledAt(wanted);
        context->directory.setAbState(settled ? (original ? 2u : 1u) : 0u);
        context->directory.heartbeat();
    }
    // The console block ends with consoleBlock (acknowledges the context).
}

// Runs one chunk through the whole chain in place. The order matters: the dry copy comes before
// any gain, the reference before the supply sag, and the neural copy before the tone filters and
// the analogue stage overwrite the buffer.
void RozuraZurAudioProcessor::processMainBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&,
                                               const rezazu::mixlink::Reading*, bool consoleLinkFlag) noexcept
{
    const int n = buffer.getNumSamples();
    const int c = juce::jmin(buffer.getNumChannels(), 2, preparedChannels);
    // The work buffers are sized in advance and nothing may be allocated here, so a block that
    // does not fit is left as it came.
    if (n < 1 || c < 1 || n > preparedBlockSize || analogueOversampler == nullptr)
        return;

    // 1-2.
    const juce::ScopedNoDenormals noDenormals;
    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear(ch, 0, n);
    constexpr auto relaxed = std::memory_order_relaxed;

    // 3. Parameters, the registry step and the character of the block.
    BlockValues v;
    // Only the target is set here. The smoother is advanced sample by sample in
    // applyInputAndDrive, or skipped in restBlock; using advance() as for the other parameters
    // would move it twice per block.
    rezazu::dsp::setTargetUnlessEqual(inputSmoother, finiteOr(raw.input->load(relaxed), 0.0f));
    // Rounds to the nearest choice and clamps it to 0..7, so 2.6 selects 3 and a non-finite value
    // selects 0.
    const int requested = juce::jlimit(0, 7, (int) std::nearbyint(finiteOr(raw.model->load(relaxed), 0.0f)));
    const auto consoleId = blockContext != nullptr ? blockContext->consoleId : std::uint64_t{0};
    linked = rezazu::pre::PreMixLinkRegistry::instance().blockStep(mixLinkSlot, consoleId,
                                                                   raw.mixlink->load(relaxed) > 0.5f);
    // Must run before currentCharacter is read: a new request changes it only once the fade has
    // reached the reference, so until then the block still uses the old character.
    chooseCharacter(requested);
    v.character = currentCharacter;
    v.internal = rezazu::pre::internalCharacterOf(v.character);
    v.quality = processingQuality();
    const float headroom = advance(headroomSmoother, finiteOr(raw.headroom->load(relaxed), 20.4f), n);
    // Maps headroom inversely to 0..1: 0 dB gives 1, 20.4 dB gives 1 - 0.85 = 0.15, and 24 dB or
    // more gives 0. Negative values count as 1.
    v.headroomFactor = headroom >= 0.0f ? 1.0f - juce::jmin(headroom, 24.0f) / 24.0f : 1.0f;
    v.texture = advance(textureSmoother, finiteOr(raw.texture->load(relaxed), 100.0f), n);
    v.mix = advance(mixSmoother, finiteOr(raw.mix->load(relaxed), 100.0f) * 0.01f, n);
    v.outputDb = finiteOr(raw.output->load(relaxed), 0.0f);
    const float outputTarget = decibelsToGain(v.outputDb);
    v.alive = raw.alive->load(relaxed) > 0.5f;
    const bool levelMatchOn = raw.levelmatch->load(relaxed) > 0.5f;
    const int legacyLowCut = juce::jlimit(0, 12, (int) std::nearbyint(finiteOr(raw.lowcut->load(relaxed), 0.0f)));
    const int slope = juce::jlimit(0, 2, (int) std::nearbyint(finiteOr(raw.lowcutslope->load(relaxed), 1.0f)));

    // 4. Gain match edge.
    levelMatch.setSwitch(levelMatchOn);

    // Checked after the parameters and the registry step, so these stay current during silence,
    // and before the dry copy, so a resting block skips the costly stages.
    if (restsOnSilence(buffer, c, n))
    {
        restBlock(buffer, c, n, v, outputTarget, consoleLinkFlag);
        return;
    }

    // 5. Dry copy, before any gain.
    for (int ch = 0; ch < c; ++ch)
        dryCopy.copyFrom(ch, 0, buffer, ch, 0, n);

    // 6-7. Input gain and PRE DRIVE.
    v.inputPeak = applyInputAndDrive(buffer, c, n);
    // Zero up to 12 dB of input gain, rising to 0.2 at 24 dB. It has to follow applyInputAndDrive,
    // which moves the smoother to its value at the end of the block.
    v.inputPush = 0.2f * rezazu::pre::smoothstep01((inputSmoother.getCurrentValue() - 12.0f) / 12.0f);
    v.inputDb = inputSmoother.getCurrentValue();

    // 8. Telemetry read and the character's supply constants.
    auto* telemetry = blockContext != nullptr ? &blockContext->telemetry : nullptr;
    // Reading depends on the link alone, while the write further down uses the stricter
    // consoleLinkFlag. A unit fading to dry therefore still follows the others' load.
    const auto reading =
        rezazu::pre::readSupplyTelemetry(linked, consoleLinkOk, telemetry, juce::Time::getMillisecondCounter());
    preLinkCount.store(reading.preLinkCount, std::memory_order_release);
    // The others' energy and the character must be in place before supplySag.process, which works
    // from them in this block.
    supplySag.consoleSupply.othersEnergy = reading.othersEnergy;
    supplySag.consoleSupply.setCharacter(v.internal);

    // 9. The clean reference of the character switch.
    makeReference(buffer, c, n, v.mix);

    // 10-11. Console supply and the telemetry write.
    float* const* io = buffer.getArrayOfWritePointers();
    const bool sagRan = supplySag.process(io, c, n, v.alive, v.headroomFactor, v.inputPush);
    // Written after the sag has run, so the published draw belongs to this block.
    rezazu::pre::writeSupplyTelemetry(consoleLinkFlag, telemetry, supplySag.consoleSupply.ownDraw, linked);

    // 12-13. Neural decision and the side path.
    neuralRuns = decideNeuralPath(buffer, c, n, v.quality);
    // The side signal is mixed in only by the neural path, so it is produced while that path is
    // active or its blend is still audible, and only for characters that have a side value.
    const bool sideWanted = rezazu::pre::AnalogueStage::hasSideValue(v.internal) &&
                            (neuralActive || neuralBlend.getCurrentValue() > 0.0001f);
    // On the change from idle to active the side path's memories still hold audio from its last
    // run, which would be heard as a burst.
    if (sideWanted && !sideActive)
    {
        sideOversampler->reset();
        neuralLatencyDelayB.reset();
    }
    sideActive = sideWanted;

    // 14. The mixer's dry input.
    dryWetMixer.pushDry(dryCopy.getArrayOfReadPointers(), c, n);

    // 15-16. Tone filters and the oversampled analogue stage.
    applyToneFilters(buffer, c, n, v.internal);
    // Replaces the buffer with the analogue result, delayed to line up with the neural path.
    // runNeuralPath then blends its own signal into it, so this call must come first.
    v.activity = runAnalogueStage(buffer, c, n, v);

    // 17. Neural path and its blend.
    if (neuralRuns)
        v.activity = juce::jmax(v.activity, runNeuralPath(buffer, c, n, v));

    // 18-19. Sag and drive compensation.
    if (sagRan)
        supplySag.compensate(io, c, n);
    // Undoes the PRE DRIVE gain after the nonlinear stages, so the drive changes the colour rather
    // than the level. Channel 1 of the gains is used here, after the chain's delays, whereas
    // makeReference takes channel 0 before its delay.
    if (preDrive.compensating)
    {
        const float* inverse = preDrive.gains.getReadPointer(1);
        for (int ch = 0; ch < c; ++ch)
            juce::FloatVectorOperations::multiply(io[ch], inverse, n);
    }

    // 20-23. Stereo ALIVE, mix, character fade, low cut.
    aliveWidth.process(io, c, n, v.alive, toneAliveAmount, v.internal);
    dryWetMixer.mix(io, c, n, v.mix);
    // Follows the mixer because the reference already contains the dry/wet mix; fading earlier
    // would apply the mix to it twice. The low cut comes later and so treats both sides of the
    // fade alike.
    applyCharacterFade(buffer, c, n);
    lowCut.process(io, c, n, raw.lowcutenabled->load(relaxed), finiteOr(raw.lowcutfreq->load(relaxed), 50.0f),
                   legacyLowCut, slope);

    // 24-25.
    applyOutputGain(buffer, c, n, outputTarget);
    // From now on chooseCharacter fades to a new character; before the first processed block it
    // takes the request at once.
    hasProcessed = true;

    // 26. Output peak, gain match and meters.
    const auto levels = rezazu::pre::measureOutput(io, c, n, levelMatch.isMeasuring());
    // restsOnSilence compares this with its threshold, so tails can ring out before the chain
    // stops.
    lastOutputPeak = levels.peak;
    if (levelMatch.isMeasuring())
    {
        const auto outcome = levelMatch.measure(dryCopy.getArrayOfReadPointers(), c, n, levels.energy, v.outputDb);
        rezazu::pre::publishLevelMatch(outcome, levelMatch, *this);
    }
    const float drive =
        rezazu::pre::driveIndicator(v.internal, analogue.channelStates.data(), c, v.headroomFactor, v.inputPush);
    rezazu::pre::publishMeters(meterLevels, v.inputPeak, levels.peak, v.activity, drive);
}

// Applies input gain and drive in place and returns the largest magnitude after both. The faster
// path is taken only when neither gain moves nor needs compensation.
float RozuraZurAudioProcessor::applyInputAndDrive(juce::AudioBuffer<float>& buffer, int c, int n) noexcept
{
    preDrive.beginBlock(tonePreDriveDb, n);
    const bool inputRamping = inputSmoother.isSmoothing();
    const float blockGain = decibelsToGain(inputSmoother.getCurrentValue());
    float* const* io = buffer.getArrayOfWritePointers();
    float peak = 0.0f;
    if (!inputRamping && !preDrive.compensating)
    {
        // One gain for the whole block (the drive gain is 1).
        for (int ch = 0; ch < c; ++ch)
        {
            juce::FloatVectorOperations::multiply(io[ch], blockGain, n);
            peak = juce::jmax(peak, rezazu::pre::largestMagnitude(io[ch], n));
        }
        // An overflowed or NaN peak is reported as 0, which keeps it out of the meters; the
        // samples themselves are not altered here.
        return std::isfinite(peak) ? peak : 0.0f;
    }
    for (int i = 0; i < n; ++i)
    {
        // The smoother steps once per sample frame, outside the channel loop, so both channels get
        // the same gain and the ramp keeps its speed in stereo.
        const float gi = inputRamping ? decibelsToGain(inputSmoother.getNextValue()) : blockGain;
        const float g = gi * preDrive.nextGain(i);
        for (int ch = 0; ch < c; ++ch)
        {
            io[ch][i] *= g;
            peak = juce::jmax(peak, std::abs(io[ch][i]));
        }
    }
    return std::isfinite(peak) ? peak : 0.0f;
}

void RozuraZurAudioProcessor::makeReference(const juce::AudioBuffer<float>& buffer, int c, int n, float mix) noexcept
{
    const float* inverse = preDrive.gains.getReadPointer(0);
    const float dryWeight = 1.0f - mix;
    for (int ch = 0; ch < c; ++ch)
    {
        const float* x = buffer.getReadPointer(ch);
        const float* dry = dryCopy.getReadPointer(ch);
        float* ref = referenceBuffer.getWritePointer(ch);
        if (preDrive.compensating)
            for (int i = 0; i < n; ++i)
                ref[i] = mix * x[i] * inverse[i] + dryWeight * dry[i];
        else
            for (int i = 0; i < n; ++i)
                ref[i] = mix * x[i] + dryWeight * dry[i];
        // Delays the reference by the chain's total latency; unaligned signals would comb-filter
        // during the fade.
        totalLatencyDelay.process(ch, ref, n);
        rezazu::dsp::zeroNonFinite(ref, n);
    }
}

void RozuraZurAudioProcessor::applyToneFilters(juce::AudioBuffer<float>& buffer, int c, int n, int internal) noexcept
{
    // An absurd sample (an overflow of the input gain) must not reach the
    // filters' memories.
    rezazu::pre::AnalogueStage::limitInput(
        juce::dsp::AudioBlock<float>(buffer).getSubsetChannelBlock(0, (size_t) c).getSubBlock(0, (size_t) n));
    // Coefficients are reloaded only when the character changes. The filter memories belong to the
    // old coefficients and are cleared with them; chooseCharacter switches at the reference, so
    // this jump is not heard.
    if (internal != toneCharacter)
    {
        toneStageCount = internal == 0 ? 0 : (internal == 2 ? 1 : 2);
        for (size_t stage = 0; stage < 4; ++stage)
            toneFilters.setCoefficients((int) stage, toneCoefficients[(size_t) internal][stage]->getRawCoefficients());
        toneFilters.reset();
        toneCharacter = internal;
    }
    toneFilters.process(buffer.getArrayOfWritePointers(), c, n, toneStageCount);
}

float RozuraZurAudioProcessor::runAnalogueStage(juce::AudioBuffer<float>& buffer, int c, int n,
                                                const BlockValues& v) noexcept
{
    auto block = juce::dsp::AudioBlock<float>(buffer).getSubsetChannelBlock(0, (size_t) c).getSubBlock(0, (size_t) n);
    // An IIR oversampler keeps an overflow in its memories for good: the
    // input is limited before it.
    rezazu::pre::AnalogueStage::limitInput(block);
    auto up = analogueOversampler->processSamplesUp(block);

    float* sidePointers[2] = {nullptr, nullptr};
    // The side block is filled by the analogue stage in the same pass as the main signal, so it is
    // passed at the oversampled rate, before either is brought down.
    if (sideActive)
        for (int ch = 0; ch < c; ++ch)
            sidePointers[ch] = sideOversampledBlock.getChannelPointer((size_t) ch);
    const rezazu::pre::AnalogueBlockInputs inputs{v.headroomFactor, v.inputPush, v.texture};
    const float activity = analogue.process(up, v.internal, inputs, sideActive ? sidePointers : nullptr);
    if (sideActive)
    {
        auto side =
            juce::dsp::AudioBlock<float>(sideBuffer).getSubsetChannelBlock(0, (size_t) c).getSubBlock(0, (size_t) n);
        analogueOversampler->processSamplesDownWith(*sideOversampler, block, side);
    }
    else
    {
        analogueOversampler->processSamplesDown(block);
    }

    // Both paths wait for the neural path's latency.
    for (int ch = 0; ch < c; ++ch)
    {
        float* x = buffer.getWritePointer(ch);
        // Non-finite samples are zeroed after the delay, before the signal reaches the blend and
        // the later stages.
        neuralLatencyDelayA.process(ch, x, n);
        rezazu::dsp::zeroNonFinite(x, n);
        if (sideActive)
        {
            float* s = sideBuffer.getWritePointer(ch);
            neuralLatencyDelayB.process(ch, s, n);
            rezazu::dsp::zeroNonFinite(s, n);
        }
    }
    return activity;
}

// Ramps linearly from the last block's gain. From 1 to 2 over four samples the gains are 1, 1.25,
// 1.5 and 1.75, and the next block starts at 2, so the steps join without a jump. n must be at
// least 1, which processMainBlock ensures.
void RozuraZurAudioProcessor::applyOutputGain(juce::AudioBuffer<float>& buffer, int c, int n, float target) noexcept
{
    if (!buffer.hasBeenCleared())
    {
        const float step = (target - outputGain) / (float) n;
        for (int ch = 0; ch < c; ++ch)
        {
            float* x = buffer.getWritePointer(ch);
            for (int i = 0; i < n; ++i)
                x[i] *= outputGain + (float) i * step;
        }
    }
    // Stored even for a cleared buffer, so the next audible block does not ramp from an outdated
    // gain.
    outputGain = target;
}

// True once the input has been exactly zero for longer than restAfterSamples and the last output
// has died away. One non-zero or NaN sample ends the rest in the same block.
bool RozuraZurAudioProcessor::restsOnSilence(const juce::AudioBuffer<float>& buffer, int c, int n) noexcept
{
    bool silent = true;
    for (int ch = 0; ch < c && silent; ++ch)
    {
        const float* x = buffer.getReadPointer(ch);
        for (int i = 0; i < n && silent; ++i)
            silent = x[i] == 0.0f;
    }
    // The cap keeps the counter from overflowing during hours of silence.
    quietSamples = silent ? juce::jmin(quietSamples + n, 1 << 30) : 0;
    return silent && quietSamples > restAfterSamples && lastOutputPeak < 1.0e-7f;
}

// Stands in for the rest of the main block during silence: everything that would ramp is put at
// its final value, so the chain wakes up without a leftover fade.
void RozuraZurAudioProcessor::restBlock(juce::AudioBuffer<float>& buffer, int c, int n, const BlockValues& v,
                                        float outputTarget, bool consoleLinkFlag) noexcept
{
    // Smoothers and the PRE DRIVE gain move on as if the block ran.
    inputSmoother.skip(n);
    preDrive.beginBlock(tonePreDriveDb, n);
    preDrive.gain.skip(n);

    // A character chosen during silence is taken at once: nothing to fade.
    currentCharacter = pendingCharacter;
    switchGain = 1.0f;
    switchDirection = switchHold = 0;
    neuralFailureRamp = false;
    // The neural blend jumps to its end value, which is inaudible in silence. The pending offline
    // start is then used up, as there is nothing left to jump.
    neuralActive = v.quality != 0 && neuralModels.isUsable(currentCharacter);
    neuralBlend.setCurrentAndTargetValue(neuralActive ? 1.0f : 0.0f);
    if (offline)
        offlineRenderStarts = false;
    neuralHold = 0;

    // Console words: no draw of its own, the others' energy still read.
    auto* telemetry = blockContext != nullptr ? &blockContext->telemetry : nullptr;
    const auto reading =
        rezazu::pre::readSupplyTelemetry(linked, consoleLinkOk, telemetry, juce::Time::getMillisecondCounter());
    preLinkCount.store(reading.preLinkCount, std::memory_order_release);
    supplySag.consoleSupply.othersEnergy = reading.othersEnergy;
    rezazu::pre::writeSupplyTelemetry(consoleLinkFlag, telemetry, supplySag.consoleSupply.ownDraw, linked);

    // Taken without a ramp because the output is zero.
    outputGain = outputTarget;
    hasProcessed = true;
    for (int ch = 0; ch < c; ++ch)
        buffer.clear(ch, 0, n);

    // Meters decay; a gain-match measurement counts the quiet time.
    if (levelMatch.isMeasuring())
    {
        // Passes zero output energy, matching the cleared buffer.
        const auto outcome = levelMatch.measure(buffer.getArrayOfReadPointers(), c, n, 0.0, v.outputDb);
        rezazu::pre::publishLevelMatch(outcome, levelMatch, *this);
    }
    rezazu::pre::publishMeters(meterLevels, 0.0f, 0.0f, 0.0f, 0.0f);
}
