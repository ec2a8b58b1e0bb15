#pragma once

#include "host/PreampQualityModel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace rezazu
{
/** The neural models of one instance: several quality model sets of which
    one plays at a time (the PRE: one set per character, NORMAL and HIGH),
    with the quality model block operation that plays them.

    Only the models that run need history. A set plays until another set is
    played; at most its quality slots run at once (the slot heard, the slot
    being faded in, the slot warmed offline with the recent input). So the
    bank keeps one history storage per quality slot, sized for the largest
    model any set puts in that slot, and binds it to the playing set's
    models; the models of the other sets hold no history, only what they need
    to return to their idle state (a few kilobytes each, from the process's
    ModelLibrary). The block buffers (the slot being faded in, the replay
    chunks, the 200 ms of recent model input) are the bank's too, one set for
    all.

    What plays (the rule that makes sharing exact): a set that starts
    playing after another set, or that is restarted (restartSet, or
    restoreIdleState after a pause), starts as after preparation: every
    slot's models in their idle state, no quality switch pending, no recent
    input, and the quality asked for taken at once. That is what the PRE's
    character switch does anyway (the output is faded to the clean reference
    and held while the new character's paths fill, and the character starts
    from its models' idle state, not from what it played the last time).
    Within the playing set each quality slot keeps its own storage, so a
    slot that stops and runs again later continues as it would with storage
    of its own; and a set that keeps playing (also after blocks in which it
    was not asked to run, such as the neural path resting in ECO) continues
    where it was. So the output is, to the last bit, that of the same sets
    with every model keeping storage of its own (shared = false) and that of
    plain quality sets run by the same block operation, restored
    (PreampQualityModel::restoreIdleState) when a character is switched to.
    Tests compare all three.

    The quality model block operation (process): slot = max(quality, ECO when
    the set has it, else NORMAL). The first block of a set takes the slot at
    once. In real time a new slot runs beside the current one for 200 ms
    (the recent-input length) and then takes over in a linear crossfade of
    the set's fadeLength; a crossfade that has begun finishes first. Offline
    the new slot is first run over the recent input (in chunks of at most
    the block size, from the oldest sample) and takes over at once. The
    block is written into the recent input, the current slot runs in place
    and through its alignment delay, then the pending slot the same way on
    a copy, mixed in by the crossfade.

    Thread contract: prepareSet runs on the preparing thread while the audio
    thread does not use the bank; process, restartSet and restoreIdleState
    run on the audio thread, take no lock and allocate nothing. The sets are
    prepared for one sample rate and block size; the storage is the bank's
    and lives as long as it does.
*/
class PreampModelBank
{
public:
    explicit PreampModelBank(int numSets, bool shared = true);
    ~PreampModelBank();
    PreampModelBank(const PreampModelBank&) = delete;
    PreampModelBank& operator=(const PreampModelBank&) = delete;

    int size() const noexcept { return (int) sets.size(); }
    bool isShared() const noexcept { return shared; }

    /** Chooses shared history storage or storage of each model's own for the
        preparations from now on (call it before preparing the sets; a set
        prepared the other way does not run until it is prepared again).
        Every model keeping its own storage gives the same output with more
        memory: for comparisons and diagnosis. */
    void setShared(bool share);

    /** The set at index (0 .. size() - 1): latency, ready and lastError are
        read here; the bank does the processing. */
    PreampQualityModel& set(int index) noexcept { return *sets[(std::size_t) index]; }
    const PreampQualityModel& set(int index) const noexcept { return *sets[(std::size_t) index]; }

    /** Prepares the set at index as PreampQualityModel::prepare does, with
        its history in the bank's storage, and sizes the storage and buffers
        for the sets as they now stand. The next block starts afresh, whatever
        played before. False when the set fails (its lastError says why) or
        the index is out of range. */
    bool prepareSet(int index, double sampleRate, int maxBlockSize, const void* highText, std::size_t highSize,
                    const void* normalText, std::size_t normalSize, const juce::String& name, bool withEco);

    /** The quality model block operation (see above) on the first numSamples
        samples of buffer's first min(numChannels, 2) channels, in place,
        with set index: quality 0 ECO, 1 NORMAL, 2 HIGH. False when the
        block cannot run (index out of range, set not ready, empty block,
        more samples than prepared or than the buffer holds) or a model
        failed (the buffer then holds no usable output; the failed slot stays
        unready until the next preparation). */
    bool process(int index, juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int quality,
                 bool offline) noexcept;

    /** The set at index starts afresh at its next block (see above): call
        it where the processor switches to a character. A set that is not
        playing starts afresh anyway when it next plays. */
    void restartSet(int index) noexcept;

    /** Processing resumes after a pause: the set that played starts afresh
        at its next block. */
    void restoreIdleState() noexcept;

    /** The set that played last, -1 when none has since preparation. */
    int playingSet() const noexcept { return playing; }

    /** Floats of history storage the bank holds (0 when not shared). */
    std::size_t storageFloats() const noexcept;

private:
    static constexpr int numSlots = 3;

    void startSet(int index) noexcept;
    void resetSwitching(PreampQualityModel& s) noexcept;
    bool runSlot(PreampQualityModel& s, int slot, juce::AudioBuffer<float>& block, int channels) noexcept;
    bool replayRecentInput(PreampQualityModel& s, int slot) noexcept;
    void writeRecentInput(const juce::AudioBuffer<float>& block, int channels, int n) noexcept;
    void resizeStorage();

    bool shared;
    std::vector<std::unique_ptr<PreampQualityModel>> sets;

    // One history storage per quality slot, for the playing set's models.
    std::array<std::vector<float>, numSlots> storage;
    std::array<float*, numSlots> storageStart{};
    std::array<std::size_t, numSlots> storageNeed{};

    juce::AudioBuffer<float> pendingBuffer; // 2 x block size: the slot faded in
    juce::AudioBuffer<float> primeBuffer;   // 2 x block size: replay chunks
    juce::AudioBuffer<float> recentInput;   // 2 x 200 ms ring of model input
    int recentWritePos = 0;

    int playing = -1;
    // Slots whose storage holds another set's past or an old session's: each
    // is restored to its idle state before it next runs.
    std::array<bool, numSlots> restoreBeforeRun{};
};
} // namespace rezazu
