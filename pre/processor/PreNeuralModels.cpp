/*
 * Maps choice indices to sets in the model bank and guards each set with an atomic load state.
 * resetLoadStates() opens a preparation, load() fills the sets, and process() then runs a set only
 * while isUsable() holds. A failed state, from loading or from markFailed(), keeps a choice out
 * until the next reset and load.
 */
#include "PreNeuralModels.h"

#include "ModelResources.h"
#include "PreParameters.h"

#include <algorithm>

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
} // namespace

// Choice order and set order differ, so each bank access goes through the table: choice 3 is set
// 5.
PreampQualityModel& PreNeuralModels::qualityModel(int choice) noexcept
{
    return bank.set(setOfChoice[(size_t) clampChoice(choice)]);
}

const PreampQualityModel& PreNeuralModels::qualityModel(int choice) const noexcept
{
    return bank.set(setOfChoice[(size_t) clampChoice(choice)]);
}

void PreNeuralModels::resetLoadStates() noexcept
{
    for (auto& state : modelLoadStates)
        state.store(idle, std::memory_order_release);
}

void PreNeuralModels::load(int choice, double sampleRate, int maxBlockSize)
{
    // Rejected rather than clamped as elsewhere: clamping 9 to 7 would load the last character
    // under a wrong index.
    if (choice < 0 || choice > 7)
        return;
    auto& state = modelLoadStates[(size_t) choice];
    std::int32_t expected = idle;
    // Only the call that moves idle to loading goes on; a later one finds loading, ready or failed
    // and leaves the set alone.
    if (!state.compare_exchange_strong(expected, loading))
        return; // loaded at most once per preparation

    const auto& character = characters()[(size_t) choice];
    const auto high = rezazu::resources::findModel(character.highModel);
    const auto normal = rezazu::resources::findModel(character.normalModel);
    bool ok = false;
    // Both model files must be found; if either is empty, the bank is not touched and the state
    // ends as failed.
    if (!high.empty() && !normal.empty())
        ok = bank.prepareSet(setOfChoice[(size_t) choice], sampleRate, maxBlockSize, high.data(), high.size(),
                             normal.data(), normal.size(), character.modelName, false);
    // The release pairs with the acquire in loadState(), so a thread that reads ready also sees
    // the set that was prepared before it.
    state.store(ok ? ready : failed, std::memory_order_release);
}

int PreNeuralModels::maxLatency() const noexcept
{
    int latency = 0;
    // Sets that are not ready are skipped, as they may still carry the latency of an older
    // preparation.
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
    bank.restoreIdleState();
}

void PreNeuralModels::restart(int choice) noexcept
{
    bank.restartSet(setOfChoice[(size_t) clampChoice(choice)]);
}

bool PreNeuralModels::process(int choice, juce::AudioBuffer<float>& buffer, int numChannels, int n, int quality,
                              bool offline) noexcept
{
    if (!isUsable(choice))
        return false;
    return bank.process(setOfChoice[(size_t) clampChoice(choice)], buffer, numChannels, n, quality, offline);
}
} // namespace rezazu::pre
