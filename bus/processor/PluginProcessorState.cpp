// Saving and restoring the BUS state blob.
#include "BusStateMigration.h"
#include "PluginProcessor.h"
#include "bus/common/PluginStateBlob.h"
#include "bus/common/StateNumbers.h"
#include "bus/common/StateReplacement.h"

void DuzavuRevAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // Every parameter is written with its value, whatever the last restore held.
    auto state = rezazu::statereplacement::copyCompleteState(parameters);
    if (!state.isValid())
        return;

    rezazu::stateblob::writeHelpState(state, followHelp.load(), (int) helpLanguage.load());
    state.setProperty("consoleGroup", rezazu::stateblob::formatConsoleGroup(connection.consoleId.load()), nullptr);
    state.setProperty("modelLinkEnabled", connection.discovery.modelLinkEnabled.load() != 0, nullptr);
    rezazu::clearMomentaryParameter(state, "gainmatch");
    rezazu::stateblob::writeState(state, parameters, destData);
}

void DuzavuRevAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // A blob that cannot be restored changes nothing; why it was refused is
    // kept for the caller to read (the product prints nothing). Hosts may
    // hand back blobs whose root tag differs in case; the live tree always
    // keeps the processor's own type so that later saves and user presets
    // carry the right root.
    lastStateRestoreError.clear();
    auto tree = rezazu::stateblob::readStateTree(data, sizeInBytes, parameters.state.getType(), lastStateRestoreError);
    if (!tree.isValid())
        return;

    rezazu::stateblob::takeHelpState(tree, followHelp, helpLanguage);

    std::uint64_t group = 0;
    if (tree.hasProperty("consoleGroup"))
        group = rezazu::stateblob::parseConsoleGroup(tree.getProperty("consoleGroup").toString());
    else
    {
        group = connection.consoleId.load();
        if (group == 0)
        {
            const auto v = (std::uint64_t) juce::Random::getSystemRandom().nextInt64();
            group = v > 0 ? v : 1;
        }
    }
    tree.removeProperty("consoleGroup", nullptr);
    connection.select(group);

    setModelLinkRows(rezazu::statenumbers::flag(tree, "modelLinkEnabled", true));
    tree.removeProperty("modelLinkEnabled", nullptr);

    {
        // A restored BUS returns its console to PROCESSED.
        const std::lock_guard<std::mutex> lock(connection.mutex);
        if (auto* context = connection.current.load())
            context->directory.setOriginal(false);
    }

    rezazu::clearMomentaryParameter(tree, "gainmatch");
    rezazu::bus::migrateState(tree);
    rezazu::sanitiseParameterValues(tree, parameters);
    // A parameter the blob does not mention keeps its value; the host then
    // reads every restored value.
    rezazu::statereplacement::replaceState(parameters, tree);
    publishToneValues();

    gainMatchResetRequest.store(true);
    gainMatchApplyPending.store(false);
    gainMatchReleasePending.store(false);
}

void DuzavuRevAudioProcessor::setModelLinkRows(bool enabled)
{
    auto& discovery = connection.discovery;
    discovery.modelLinkEnabled.store(enabled ? 1 : 0);
    if (!discovery.isBusInstance())
        return;

    auto guard = discovery.lock();
    auto* table = discovery.tableRegion();
    auto* rows = discovery.modelRegion();
    if (!guard.acquired() || table == nullptr || rows == nullptr)
        return; // the next publish carries the flag into the row

    const int own = discovery.ownIndex(guard);
    if (own < 0)
        return;
    const auto id = discovery.instanceId();
    if (table->entries[own].instanceId != id || rows->rows[own].ownerId != id)
        return;
    rows->rows[own].modelLink = enabled ? 1 : 0;
    discovery.clearModelCommands(guard, table->entries[own].consoleId);
}
