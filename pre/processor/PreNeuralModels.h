#pragma once

#include "host/PreampModelBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace rezazu::pre
{
/** Every neural model of one PRE, in one place: the eight characters'
    PreampQualityModel sets (NORMAL and HIGH; the ECO slot is never prepared)
    in the engine's PreampModelBank, their load states, and the block
    operation that runs a character's set in the chosen quality with the
    click-free quality switch. Only the playing character's models hold
    history (the bank's storage); a character switched to starts from its
    models' prewarmed idle state (restart).

    Load states per "model" choice index: 0 idle, 1 loading, 2 ready,
    3 failed. prepare() returns all eight to idle; load() takes a character
    from idle through loading to ready or failed, at most once per
    preparation. A model that fails while audio runs is marked failed by
    markFailed() and stays so until the next preparation.

    Thread contract: resetLoadStates(), load() and maxLatency() on the
    preparing thread while no block runs; process(), restoreIdleState(),
    restart(), markFailed() and the readers on the audio thread (no
    allocation, no lock, no file I/O). The load states are atomics because
    the audio thread reads them (acquire).
*/
class PreNeuralModels
{
public:
    enum LoadState : std::int32_t
    {
        idle = 0,
        loading = 1,
        ready = 2,
        failed = 3
    };

    /** All eight back to idle (the models keep their old preparation until
        they are loaded again). */
    void resetLoadStates() noexcept;

    /** Prepares the character's set (both model files for sampleRate and
        maxBlockSize) unless its state is not idle; ends ready or failed. */
    void load(int choice, double sampleRate, int maxBlockSize);

    /** The largest common latency of the ready characters' sets, at least 0. */
    int maxLatency() const noexcept;

    int loadState(int choice) const noexcept;

    /** Ready to run: loaded and its set reports itself ready. */
    bool isUsable(int choice) const noexcept;

    /** A model of this character failed while running. */
    void markFailed(int choice) noexcept;

    /** The quality model block operation on buffer's first numChannels
        channels (1 or 2) and numSamples samples, in place: quality 0 ECO
        (played by the NORMAL slot), 1 NORMAL, 2 HIGH. In real time a new
        quality runs beside the current one for 200 ms and then takes over in
        a 20 ms crossfade (a crossfade that has begun finishes first); offline
        the new slot replays the last 200 ms of input and takes over at once.
        False when a model failed (the buffer then holds no usable output) or
        the block cannot run (not usable, empty, larger than prepared). */
    bool process(int choice, juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int quality,
                 bool offline) noexcept;

    /** Processing resumes after a pause: the character that played starts
        afresh (its models in their prewarmed idle state). */
    void restoreIdleState() noexcept;

    /** The character is switched to: its models start from their prewarmed
        idle state at its next block, not from what it played the last time. */
    void restart(int choice) noexcept;

    /** Shared history storage (the default) or every model with storage of
        its own, from the next preparation on: the same output with more
        memory (tests compare the two). Preparing thread. */
    void setSharedHistory(bool share) { bank.setShared(share); }

    /** The set of a "model" choice index (0..7, clamped). */
    PreampQualityModel& qualityModel(int choice) noexcept;
    const PreampQualityModel& qualityModel(int choice) const noexcept;

    /** Per choice index: 0 idle, 1 loading, 2 ready, 3 failed. */
    std::array<std::atomic<std::int32_t>, 8> modelLoadStates{};

private:
    /** The eight sets sharing history storage: only the playing character's
        models hold history. Declaration order: API 512c, Great River,
        Transformer pair, 1073, Electrodyne 2501, A-Designs P1 Unit 2,
        Focusrite Red 1, SSL 4000. */
    PreampModelBank bank{8};
};
} // namespace rezazu::pre
