#pragma once

#include "host/AlignDelay.h"
#include "host/PreampNamModel.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>

namespace rezazu
{
/** One modelled device's neural models for the three processing qualities:
    slot 0 ECO (48 kHz model, small width), 1 NORMAL (48 kHz, full width),
    2 HIGH (96 kHz, full width).

    prepare() loads HIGH, NORMAL and, when asked, ECO, delays each slot so
    that all of them have the common latency, centres their idle output and,
    unless the set's storage is a bank's, sizes the buffers for switching
    qualities without a click (a crossfade after 200 ms in real time;
    offline, a replay of the last 200 ms of model input into the new slot).

    Both processors play their sets through PreampModelBank's block
    operation, which reads and writes the public members directly.

    Thread contract: prepare and setBankStorage run on the preparing thread
    while the audio callback does not use the set; during audio only the
    audio thread touches it (the main blocks and restoreIdleState). The set
    owns its slots and through them the models.
*/
class PreampQualityModel
{
public:
    /** The slots' latencies are whole samples, so their alignment is a
        whole-sample delay (the samples of juce::dsp::DelayLine at the same
        delay, moved a block at a time). */
    using AlignDelay = rezazu::dsp::WholeSampleDelay;

    static constexpr int eco = 0;
    static constexpr int normal = 1;
    static constexpr int high = 2;
    static constexpr int maxAlignDelay = 1024;

    PreampQualityModel();
    ~PreampQualityModel();
    PreampQualityModel(const PreampQualityModel&) = delete;
    PreampQualityModel& operator=(const PreampQualityModel&) = delete;

    /** False when any slot fails; its reason is in that slot's lastError. */
    bool prepare(double sampleRate, int maxBlockSize, const void* highText, std::size_t highSize,
                 const void* normalText, std::size_t normalSize, const juce::String& name, bool withEco);

    /** The first failing slot's reason, or an empty text. */
    juce::String lastError() const;

    /** For a PreampModelBank, from the next prepare on: the slots keep their
        history in storage the bank binds (PreampNamModel::bindHistory), and
        the set sizes none of the block buffers (pendingBuffer, primeBuffer
        and history stay empty: the bank's serve all its sets). */
    void setBankStorage(bool bank) noexcept { bankStorage = bank; }
    bool hasBankStorage() const noexcept { return bankStorage; }

    /** Returns the set to the state prepare() left it in, keeping the
        preparation: every prepared slot's models and converters to their idle
        state (PreampNamModel::restoreIdleState), the alignment delays and the
        input history cleared, no quality switch pending, and activeSlot -1 so
        that the next block takes the requested quality at once, as the first
        block after prepare() does. For the audio thread when processing
        resumes after a pause (host bypass, console ORIGINAL): no allocation,
        no lock. */
    void restoreIdleState() noexcept;

    std::array<PreampNamModel, 3> slots;
    std::array<AlignDelay, 3> alignDelays;
    juce::AudioBuffer<float> pendingBuffer;
    juce::AudioBuffer<float> primeBuffer;
    juce::AudioBuffer<float> history;
    int maxBlock = 512;
    int latency = 0;
    int activeSlot = -1;
    int pendingSlot = -1;
    int historyWritePos = 0;
    int pendingCountdown = 0;
    int fadePos = 0;
    int fadeLength = 1;
    bool ready = false;
    bool ecoAvailable = false;

private:
    bool bankStorage = false;
};
} // namespace rezazu
