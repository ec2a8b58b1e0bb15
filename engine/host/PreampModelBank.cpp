/*
 * Runs one of several model sets on audio blocks and moves between that set's quality slots
 * without a jump in the sound. Preparation sizes the history storage and the block buffers; after
 * it, process binds the storage to the set it is asked for, picks the slot, records the input and
 * runs one or two slots. Shared storage passes from set to set, so it is unbound from the old set
 * before the new one gets it, and a flag per slot has the models restored before they first run on
 * it.
 */
#include "host/PreampModelBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace rezazu
{
namespace
{
// First 64-byte boundary in the block. If the address is 16 past a boundary, (64 - 16) % 64 = 48
// bytes, so the start moves 12 floats; an aligned address moves 0. The shift is at most 15 floats,
// which the 16 spare ones in resizeStorage cover.
float* alignedStart(std::vector<float>& block) noexcept
{
    if (block.empty())
        return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(block.data());
    return block.data() + ((64 - address % 64) % 64) / sizeof(float);
}

void pushThrough(PreampQualityModel::AlignDelay& delay, juce::AudioBuffer<float>& block, int channels) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
        delay.process(ch, block.getWritePointer(ch), block.getNumSamples());
}
} // namespace

PreampModelBank::PreampModelBank(int numSets, bool shareStorage)
    : shared(shareStorage)
{
    for (int i = 0; i < std::max(0, numSets); ++i)
    {
        sets.push_back(std::make_unique<PreampQualityModel>());
        sets.back()->setBankStorage(shared);
    }
}

PreampModelBank::~PreampModelBank() = default;

void PreampModelBank::setShared(bool share)
{
    for (auto& s : sets)
    {
        // Unbound before the blocks are freed below, so no model is left pointing into released
        // memory.
        for (auto& slot : s->slots)
            slot.bindHistory(nullptr);
        s->setBankStorage(share);
    }
    playing = -1;
    shared = share;
    for (std::size_t slot = 0; slot < storage.size(); ++slot)
    {
        std::vector<float>().swap(storage[slot]);
        storageStart[slot] = nullptr;
        storageNeed[slot] = 0;
    }
}

bool PreampModelBank::prepareSet(int index, double sampleRate, int maxBlockSize, const void* highText,
                                 std::size_t highSize, const void* normalText, std::size_t normalSize,
                                 const juce::String& name, bool withEco)
{
    if (index < 0 || index >= size())
        return false;

    // Whatever played starts afresh; the storage may move.
    for (auto& s : sets)
        for (auto& slot : s->slots)
            slot.bindHistory(nullptr);
    // With no set playing, the next process call goes through startSet, which binds the storage
    // again and resets the switching state.
    playing = -1;

    auto& s = *sets[(std::size_t) index];
    const bool ok = s.prepare(sampleRate, maxBlockSize, highText, highSize, normalText, normalSize, name, withEco);
    // Done even when the set failed, since the other sets were unbound above and still need
    // storage and buffers that fit them.
    resizeStorage();

    int largestBlock = 1;
    // Buffers serve all the sets, so the largest block of any ready set decides. The ring below
    // holds 0.2 s, for example 9600 samples at 48 kHz.
    for (const auto& each : sets)
        if (each->ready)
            largestBlock = std::max(largestBlock, each->maxBlock);
    // Round half to even (the default rounding mode), as the sets do.
    const int recentLength = std::max(1, (int) std::nearbyint(0.2 * sampleRate));
    if (pendingBuffer.getNumChannels() != 2 || pendingBuffer.getNumSamples() != largestBlock)
        pendingBuffer.setSize(2, largestBlock);
    if (primeBuffer.getNumChannels() != 2 || primeBuffer.getNumSamples() != largestBlock)
        primeBuffer.setSize(2, largestBlock);
    if (recentInput.getNumChannels() != 2 || recentInput.getNumSamples() != recentLength)
        recentInput.setSize(2, recentLength);
    recentInput.clear();
    recentWritePos = 0;
    return ok;
}

void PreampModelBank::resizeStorage()
{
    if (!shared)
        return;
    // Per slot, the largest history any set's model there needs.
    for (int slot = 0; slot < numSlots; ++slot)
    {
        std::size_t need = 0;
        for (const auto& s : sets)
            if (s->slots[(std::size_t) slot].isReady())
                need = std::max(need, s->slots[(std::size_t) slot].getHistoryFloats());
        auto& block = storage[(std::size_t) slot];
        if (need != storageNeed[(std::size_t) slot])
        {
            // The old block is released before the new one is allocated, so the two are not held
            // at once. A block whose need is unchanged stays, old contents included;
            // restoreBeforeRun deals with those.
            std::vector<float>().swap(block);
            if (need > 0)
                block.assign(need + 16, 0.0f);
            storageNeed[(std::size_t) slot] = need;
        }
        storageStart[(std::size_t) slot] = alignedStart(block);
    }
}

std::size_t PreampModelBank::storageFloats() const noexcept
{
    std::size_t total = 0;
    for (const auto& block : storage)
        total += block.size();
    return total;
}

void PreampModelBank::resetSwitching(PreampQualityModel& s) noexcept
{
    for (auto& delay : s.alignDelays)
        delay.reset();
    // An active slot of -1 makes the next process call take the requested quality at once, with no
    // wait or crossfade.
    s.activeSlot = s.pendingSlot = -1;
    s.pendingCountdown = 0;
    s.fadePos = 0;
    s.historyWritePos = 0;
    recentInput.clear();
    recentWritePos = 0;
    // Restored when they run, not now: a slot that does not run costs nothing.
    restoreBeforeRun.fill(true);
}

// The index must be in range; process checks it first. Unbinding comes before binding because both
// sets would otherwise point at the same storage.
void PreampModelBank::startSet(int index) noexcept
{
    if (shared && playing >= 0)
        for (auto& slot : sets[(std::size_t) playing]->slots)
            slot.bindHistory(nullptr);
    playing = index;
    auto& s = *sets[(std::size_t) index];
    if (shared)
        for (int slot = 0; slot < numSlots; ++slot)
            s.slots[(std::size_t) slot].bindHistory(storageStart[(std::size_t) slot]);
    resetSwitching(s);
}

void PreampModelBank::restartSet(int index) noexcept
{
    if (index >= 0 && index == playing)
        resetSwitching(*sets[(std::size_t) playing]);
}

void PreampModelBank::restoreIdleState() noexcept
{
    if (playing >= 0)
        resetSwitching(*sets[(std::size_t) playing]);
}

bool PreampModelBank::runSlot(PreampQualityModel& s, int slot, juce::AudioBuffer<float>& block, int channels) noexcept
{
    auto& model = s.slots[(std::size_t) slot];
    const auto i = (std::size_t) slot;
    // Restored once per start. A slot that stops and runs again later finds the flag cleared and
    // carries on from its own history.
    if (restoreBeforeRun[i])
    {
        model.restoreIdleState();
        restoreBeforeRun[i] = false;
    }
    if (!model.processInPlace(block, channels))
        return false;
    pushThrough(s.alignDelays[i], block, channels);
    return true;
}

// The output in primeBuffer is discarded; what counts is the history left in the models and the
// alignment delay. Both channels are replayed, whatever the current block has.
bool PreampModelBank::replayRecentInput(PreampQualityModel& s, int slot) noexcept
{
    // Oldest first: the ring from its write position on, then from 0.
    const int length = recentInput.getNumSamples();
    for (int done = 0; done < length;)
    {
        const int chunk = std::min(s.maxBlock, length - done);
        const int first = (recentWritePos + done) % length;
        // A chunk that crosses the ring's end is copied in two parts. With length 9600, write
        // position 9000 and chunks of 512, the second chunk starts at 9512: 88 samples come from
        // there and 424 from index 0.
        const int firstPart = std::min(chunk, length - first);
        for (int ch = 0; ch < 2; ++ch)
        {
            primeBuffer.copyFrom(ch, 0, recentInput, ch, first, firstPart);
            if (firstPart < chunk)
                primeBuffer.copyFrom(ch, firstPart, recentInput, ch, 0, chunk - firstPart);
        }
        juce::AudioBuffer<float> view(primeBuffer.getArrayOfWritePointers(), 2, chunk);
        if (!runSlot(s, slot, view, 2))
            return false;
        done += chunk;
    }
    return true;
}

void PreampModelBank::writeRecentInput(const juce::AudioBuffer<float>& block, int channels, int n) noexcept
{
    // A channel the block does not have goes in as silence.
    const int length = recentInput.getNumSamples();
    // Splits at the ring's end, and a block longer than the ring simply goes round again, leaving
    // its last samples. The ring must not be empty or the loop would not advance; process checks
    // that.
    for (int i = 0; i < n;)
    {
        const int part = std::min(n - i, length - recentWritePos);
        for (int ch = 0; ch < 2; ++ch)
            if (ch < channels)
                recentInput.copyFrom(ch, recentWritePos, block, ch, i, part);
            else
                recentInput.clear(ch, recentWritePos, part);
        recentWritePos = (recentWritePos + part) % length;
        i += part;
    }
}

bool PreampModelBank::process(int index, juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int quality,
                              bool offline) noexcept
{
    if (index < 0 || index >= size())
        return false;
    auto& s = *sets[(std::size_t) index];
    const int n = numSamples;
    const int nc = std::min({numChannels, buffer.getNumChannels(), 2});
    const int recentLength = recentInput.getNumSamples();
    if (!s.ready || n < 1 || n > s.maxBlock || n > buffer.getNumSamples() || nc < 1 || recentLength < 1 ||
        n > pendingBuffer.getNumSamples())
        return false;

    if (index != playing)
        startSet(index);

    // Views on existing memory: running a slot on block overwrites the caller's samples.
    juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), nc, n);
    juce::AudioBuffer<float> pending(pendingBuffer.getArrayOfWritePointers(), nc, n);

    // The slot: ECO asks for NORMAL when the set has no ECO model.
    const int slot = std::max(std::clamp(quality, 0, 2), s.ecoAvailable ? 0 : 1);
    if (s.activeSlot < 0) // the first block of the set
    {
        s.activeSlot = s.pendingSlot = slot;
    }
    else if (!offline || slot == s.activeSlot) // run beside, then crossfade
    {
        // While a crossfade is under way a new request is left alone. As quality comes with each
        // block, it is taken up once the fade has ended. Before the fade starts, a request can
        // still replace the pending slot, and asking for the active slot again cancels the switch.
        const bool fading = s.pendingSlot != s.activeSlot && s.fadePos > 0;
        if (slot != s.pendingSlot && !fading)
        {
            s.pendingSlot = slot;
            s.pendingCountdown = recentLength;
            s.fadePos = 0;
        }
        // Copied now because the active slot overwrites block in place, and the pending slot needs
        // the same unprocessed input.
        if (s.pendingSlot != s.activeSlot)
            for (int ch = 0; ch < nc; ++ch)
                pending.copyFrom(ch, 0, block, ch, 0, n);
    }
    else // offline: warm the new slot with the recent input, switch at once
    {
        // Replayed before this block enters the ring; otherwise the new slot would hear the block
        // twice, once in the replay and once below.
        if (!replayRecentInput(s, slot))
            return false;
        s.activeSlot = s.pendingSlot = slot;
        s.pendingCountdown = 0;
        s.fadePos = 0;
    }

    // Must come before runSlot, which replaces the input with the model's output.
    writeRecentInput(block, nc, n);

    // The slot heard now.
    if (!runSlot(s, s.activeSlot, block, nc))
        return false;

    // The slot being faded in.
    if (s.pendingSlot != s.activeSlot)
    {
        if (!runSlot(s, s.pendingSlot, pending, nc))
            return false;
        for (int i = 0; i < n; ++i)
        {
            // Counted per sample, so the fade can begin inside a block. With 9600 to wait and
            // blocks of 512, 18 blocks use 9216 and the fade starts at sample 384 of the next.
            // That block ends with fadePos 128, and with a fadeLength of 480 the mix has reached
            // 128 / 480, about 0.27.
            if (s.pendingCountdown > 0)
            {
                --s.pendingCountdown;
                continue;
            }
            ++s.fadePos;
            const float f = std::clamp((float) s.fadePos / (float) std::max(1, s.fadeLength), 0.0f, 1.0f);
            for (int ch = 0; ch < nc; ++ch)
            {
                float* active = block.getWritePointer(ch);
                active[i] += (pending.getSample(ch, i) - active[i]) * f;
            }
        }
        // Handed over at the end of a block, not in its middle. Samples past the fade's length
        // have f clamped to 1, so they already are the pending slot's output and the change makes
        // no step.
        if (s.fadePos >= s.fadeLength)
        {
            s.activeSlot = s.pendingSlot;
            s.fadePos = 0;
        }
    }
    return true;
}
} // namespace rezazu
