#include "PreNeuralModels.h"

#include "ModelResources.h"
#include "PreParameters.h"

#include <algorithm>
#include <cmath>

namespace rezazu::pre
{
namespace
{
/** The set of each choice index in the declaration order of the sets. */
constexpr std::array<int, 8> setOfChoice{0, 2, 1, 5, 3, 4, 6, 7};

int clampChoice(int choice) noexcept
{
    return std::clamp(choice, 0, 7);
}

void pushThrough(PreampQualityModel::AlignDelay& delay, juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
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

/** Copies n samples of the first `channels` channels of `from`; the other
    channels of `to` (up to two) are cleared. */
void copyChannels(juce::AudioBuffer<float>& to, const juce::AudioBuffer<float>& from, int channels, int n) noexcept
{
    for (int ch = 0; ch < std::min(2, to.getNumChannels()); ++ch)
        if (ch < channels && !from.hasBeenCleared())
            to.copyFrom(ch, 0, from, ch, 0, n);
        else
            to.clear(ch, 0, n);
}
} // namespace

PreampQualityModel& PreNeuralModels::qualityModel(int choice) noexcept
{
    return qualityModels[(size_t) setOfChoice[(size_t) clampChoice(choice)]];
}

const PreampQualityModel& PreNeuralModels::qualityModel(int choice) const noexcept
{
    return qualityModels[(size_t) setOfChoice[(size_t) clampChoice(choice)]];
}

void PreNeuralModels::resetLoadStates() noexcept
{
    for (auto& state : modelLoadStates)
        state.store(idle, std::memory_order_release);
}

void PreNeuralModels::load(int choice, double sampleRate, int maxBlockSize)
{
    if (choice < 0 || choice > 7)
        return;
    auto& state = modelLoadStates[(size_t) choice];
    std::int32_t expected = idle;
    if (!state.compare_exchange_strong(expected, loading))
        return; // loaded at most once per preparation

    const auto& character = characters()[(size_t) choice];
    const auto high = rezazu::resources::findModel(character.highModel);
    const auto normal = rezazu::resources::findModel(character.normalModel);
    bool ok = false;
    if (!high.empty() && !normal.empty())
        ok = qualityModel(choice).prepare(sampleRate, maxBlockSize, high.data(), high.size(), normal.data(),
                                          normal.size(), character.modelName, false);
    state.store(ok ? ready : failed, std::memory_order_release);
}

int PreNeuralModels::maxLatency() const noexcept
{
    int latency = 0;
    for (int choice = 0; choice < 8; ++choice)
        if (loadState(choice) == ready)
            latency = std::max(latency, qualityModel(choice).latency);
    return latency;
}

int PreNeuralModels::loadState(int choice) const noexcept
{
    return modelLoadStates[(size_t) clampChoice(choice)].load(std::memory_order_acquire);
}

bool PreNeuralModels::isUsable(int choice) const noexcept
{
    return loadState(choice) == ready && qualityModel(choice).ready;
}

void PreNeuralModels::markFailed(int choice) noexcept
{
    modelLoadStates[(size_t) clampChoice(choice)].store(failed, std::memory_order_release);
}

void PreNeuralModels::restoreIdleState() noexcept
{
    for (int choice = 0; choice < 8; ++choice)
        if (loadState(choice) == ready)
            qualityModel(choice).restoreIdleState();
}

bool PreNeuralModels::process(int choice, juce::AudioBuffer<float>& buffer, int numChannels, int n, int quality,
                              bool offline) noexcept
{
    auto& set = qualityModel(choice);
    const int nc = std::min({numChannels, buffer.getNumChannels(), 2});
    const int historyLength = set.history.getNumSamples();
    if (!isUsable(choice) || n < 1 || n > set.maxBlock || nc < 1 || historyLength < 1)
        return false;

    // 1. The slot: the PRE never prepares ECO, so ECO asks for NORMAL.
    const int slot = std::max(std::clamp(quality, 0, 2), set.ecoAvailable ? 0 : 1);

    if (set.activeSlot < 0) // 2. first block after preparation or a pause
    {
        set.activeSlot = set.pendingSlot = slot;
    }
    else if (!offline || slot == set.activeSlot) // 3. real time: run beside, then crossfade
    {
        // A crossfade that has begun finishes first: turning back mid-fade
        // would jump from the partly faded mix to the old model.
        const bool fading = set.pendingSlot != set.activeSlot && set.fadePos > 0;
        if (slot != set.pendingSlot && !fading)
        {
            set.pendingSlot = slot;
            set.pendingCountdown = historyLength;
            set.fadePos = 0;
        }
        if (set.pendingSlot != set.activeSlot)
        {
            set.pendingBuffer.setSize(std::max(2, nc), n, false, false, true);
            copyChannels(set.pendingBuffer, buffer, nc, n);
        }
    }
    else // 4. offline: warm the new slot with the history, switch at once
    {
        auto& next = set.slots[(size_t) slot];
        for (int done = 0; done < historyLength;)
        {
            const int chunk = std::min(set.maxBlock, historyLength - done);
            set.primeBuffer.setSize(2, chunk, false, false, true);
            const int first = (set.historyWritePos + done) % historyLength;
            const int firstPart = std::min(chunk, historyLength - first);
            for (int ch = 0; ch < 2; ++ch)
            {
                set.primeBuffer.copyFrom(ch, 0, set.history, ch, first, firstPart);
                if (firstPart < chunk)
                    set.primeBuffer.copyFrom(ch, firstPart, set.history, ch, 0, chunk - firstPart);
            }
            if (!next.processInPlace(set.primeBuffer, 2))
                return false;
            pushThrough(set.alignDelays[(size_t) slot], set.primeBuffer, 2, chunk);
            done += chunk;
        }
        set.activeSlot = set.pendingSlot = slot;
        set.pendingCountdown = set.fadePos = 0;
    }

    // 5. The model input history (a missing or cleared channel as zeros).
    for (int i = 0; i < n;)
    {
        const int part = std::min(n - i, historyLength - set.historyWritePos);
        for (int ch = 0; ch < 2; ++ch)
            if (ch < nc && !buffer.hasBeenCleared())
                set.history.copyFrom(ch, set.historyWritePos, buffer, ch, i, part);
            else
                set.history.clear(ch, set.historyWritePos, part);
        set.historyWritePos = (set.historyWritePos + part) % historyLength;
        i += part;
    }

    // 6. The slot heard now.
    if (!set.slots[(size_t) set.activeSlot].processInPlace(buffer, nc))
        return false;
    pushThrough(set.alignDelays[(size_t) set.activeSlot], buffer, nc, n);

    // 7. The slot being faded in.
    if (set.pendingSlot != set.activeSlot)
    {
        if (!set.slots[(size_t) set.pendingSlot].processInPlace(set.pendingBuffer, nc))
            return false;
        pushThrough(set.alignDelays[(size_t) set.pendingSlot], set.pendingBuffer, nc, n);
        for (int i = 0; i < n; ++i)
        {
            if (set.pendingCountdown > 0)
            {
                --set.pendingCountdown;
                continue;
            }
            ++set.fadePos;
            const float f = std::clamp((float) set.fadePos / (float) std::max(1, set.fadeLength), 0.0f, 1.0f);
            for (int ch = 0; ch < nc; ++ch)
            {
                float* active = buffer.getWritePointer(ch);
                active[i] += (set.pendingBuffer.getSample(ch, i) - active[i]) * f;
            }
        }
        if (set.fadePos >= set.fadeLength)
        {
            set.activeSlot = set.pendingSlot;
            set.fadePos = 0;
        }
    }
    return true;
}
} // namespace rezazu::pre
