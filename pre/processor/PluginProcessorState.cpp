// Saving and restoring the PRE state blob.
#include "PluginProcessor.h"
#include "PreStateMigration.h"
#include "bus/common/PluginStateBlob.h"
#include "bus/common/QualityMigration.h"
#include "bus/common/StateNumbers.h"
#include "bus/common/StateReplacement.h"
#include "console/PreRequests.h"

void RozuraZurAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = rezazu::statereplacement::copyCompleteState(parameters);
    if (!state.isValid())
        return;

    rezazu::stateblob::writeHelpState(state, followHelp.load(), (int) helpLanguage.load());
    // A PRE in no console saves no console, whatever the live tree holds.
    const auto console = connection.consoleId.load();
    if (console != 0)
        state.setProperty("consoleGroup", rezazu::stateblob::formatConsoleGroup(console), nullptr);
    else
        state.removeProperty("consoleGroup", nullptr);
    state.setProperty("modelHold", connection.discovery.modelHold.load() != 0, nullptr);
    rezazu::clearMomentaryParameter(state, "levelmatch");
    rezazu::stateblob::writeState(state, parameters, destData);
}

void RozuraZurAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // A blob that cannot be restored changes nothing; why it was refused is
    // kept for the caller to read (the product prints nothing). The live
    // tree keeps the processor's own type whatever case the blob's root has.
    lastStateRestoreError.clear();
    auto tree = rezazu::stateblob::readStateTree(data, sizeInBytes, parameters.state.getType(), lastStateRestoreError);
    if (!tree.isValid())
        return;

    rezazu::stateblob::takeHelpState(tree, followHelp, helpLanguage);

    const auto group = rezazu::stateblob::parseConsoleGroup(tree.getProperty("consoleGroup").toString());
    tree.removeProperty("consoleGroup", nullptr);
    connection.select(group);
    rezazu::pre::PreMixLinkRegistry::instance().updateConsole(mixLinkSlot, connection.consoleId.load());

    const bool hold = rezazu::statenumbers::flag(tree, "modelHold", false);
    tree.removeProperty("modelHold", nullptr);
    connection.discovery.modelHold.store(hold ? 1 : 0);
    {
        auto& discovery = connection.discovery;
        auto guard = discovery.lock();
        auto* table = discovery.tableRegion();
        auto* rows = discovery.modelRegion();
        const int own = guard.acquired() && table != nullptr && rows != nullptr ? discovery.ownIndex(guard) : -1;
        const auto id = discovery.instanceId();
        if (own >= 0 && table->entries[own].instanceId == id && rows->rows[own].ownerId == id)
        {
            rows->rows[own].protect = hold ? 1 : 0;
            rows->rows[own].modelCommand = -1;
            rows->rows[own].protectCommand = -1;
        }
    }

    rezazu::clearMomentaryParameter(tree, "levelmatch");
    rezazu::pre::migrateLowCutState(tree);
    rezazu::quality::migrate(tree, false);
    rezazu::sanitiseParameterValues(tree, parameters);
    // A parameter the blob does not mention keeps its value; the host then
    // reads every restored value.
    rezazu::statereplacement::replaceState(parameters, tree);

    rezazu::console::publishOwnCharacter(connection, juce::jlimit(0, 7, (int) std::nearbyint(raw.model->load())));

    resetRequest.store(true);
    levelMatchDone.store(false);
    levelMatchResultOk.store(false);
}
