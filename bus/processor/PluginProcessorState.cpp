// Saving and restoring the BUS state blob.
#include "BusStateMigration.h"
#include "PluginProcessor.h"
#include "bus/common/PluginStateBlob.h"

void DuzavuRevAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    if (! state.isValid())
        return;

    state.setProperty("followHelp", followHelp.load(), nullptr);
    state.setProperty("helpLanguage", (int) helpLanguage.load(), nullptr);
    state.setProperty("consoleGroup", rezazu::stateblob::formatConsoleGroup(consoleId.load()), nullptr);
    state.setProperty("modelLinkEnabled", modelLinkEnabled.load(), nullptr);
    rezazu::clearMomentaryParameter(state, "gainmatch");

    if (auto xml = state.createXml())
        rezazu::stateblob::write(*xml, destData);
}

void DuzavuRevAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto root = rezazu::stateblob::read(data, sizeInBytes);
    if (root == nullptr)
        return;

    // Hosts may hand back blobs whose root tag differs in case; such a blob
    // is accepted, but the live tree always keeps the processor's own type so
    // that later saves and user presets carry the right root.
    const auto stateType = parameters.state.getType().toString();
    if (! root->getTagName().equalsIgnoreCase(stateType))
        return;

    auto loaded = juce::ValueTree::fromXml(*root);
    if (! loaded.isValid())
        return;
    juce::ValueTree tree(parameters.state.getType());
    tree.copyPropertiesAndChildrenFrom(loaded, nullptr);

    followHelp.store((bool) tree.getProperty("followHelp", false));
    helpLanguage.store(juce::jlimit(0, 3, (int) tree.getProperty("helpLanguage", 0)));
    tree.removeProperty("followHelp", nullptr);
    tree.removeProperty("helpLanguage", nullptr);

    std::uint64_t group = 0;
    if (tree.hasProperty("consoleGroup"))
        group = rezazu::stateblob::parseConsoleGroup(tree.getProperty("consoleGroup").toString());
    else
    {
        group = consoleId.load();
        if (group == 0)
        {
            const auto v = (std::uint64_t) juce::Random::getSystemRandom().nextInt64();
            group = v > 0 ? v : 1;
        }
    }
    tree.removeProperty("consoleGroup", nullptr);
    selectConsole(group);

    modelLinkEnabled.store((bool) tree.getProperty("modelLinkEnabled", true));
    tree.removeProperty("modelLinkEnabled", nullptr);

    consoleOriginal.store(false);

    rezazu::clearMomentaryParameter(tree, "gainmatch");
    rezazu::bus::migrateState(tree);
    rezazu::sanitiseParameterValues(tree, parameters);
    parameters.replaceState(tree);
    publishToneValues();

    gainMatchResetRequest.store(true);
    gainMatchApplyPending.store(false);
    gainMatchReleasePending.store(false);
}
