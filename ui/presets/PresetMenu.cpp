/*
 * Runs one trip through the preset menu: the user folder is listed, the menu is built from that
 * list and the live state, and the chosen id comes back to a handler holding the same list. Ids
 * are the only link between menu and handler, so buildMenu and resultHandler must change their
 * ranges together. Each action that changes the preset identity ends by telling the host. Deleting
 * takes a second asynchronous step, the question, and so checks again that the editor still
 * exists.
 */
#include "PresetMenu.h"

#include "bus/common/PresetFiles.h"
#include "bus/common/VizeziPresetIdentity.h"

namespace rezazu
{
namespace
{
// The identity sits in the state tree and is no parameter, so the host has to be told of its
// change separately.
void announceIdentity(juce::AudioProcessor& processor)
{
    processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
}
} // namespace

VizeziPresetMenu::UserPresets VizeziPresetMenu::UserPresets::list(const presets::PresetRules& plugin)
{
    UserPresets users;
    users.files = presets::listPresetFiles(plugin.folder(), plugin.extension);
    // Names are added in file order, which keeps names[k] and files[k] the same preset.
    for (const auto& file : users.files)
        users.names.add(file.getFileNameWithoutExtension());
    return users;
}

juce::PopupMenu VizeziPresetMenu::buildMenu(const Target& target, const UserPresets& users)
{
    const auto& state = target.parameters.state;
    auto factoryItem = [&](int row)
    {
        const auto& name = target.factoryNames[row];
        juce::PopupMenu::Item item(name);
        // Factory ids must stay below saveCurrentId: the handler tests the factory range first, so
        // a 900th row would take the save entry's id.
        item.itemID = firstFactoryId + row;
        item.isTicked = VizeziPresetIdentity::matches(state, "factory", name);
        return item;
    };

    juce::PopupMenu menu, demo;
    // The first row stands in the top menu, so the submenu loop starts at 1.
    if (!target.factoryNames.isEmpty())
        menu.addItem(factoryItem(0));
    for (int row = 1; row < target.factoryNames.size(); ++row)
        demo.addItem(factoryItem(row));
    menu.addSubMenu(demoTitle, demo);
    menu.addSeparator();

    const int n = users.names.size();
    if (n > 0)
    {
        juce::PopupMenu load, remove;
        for (int k = 0; k < n; ++k)
        {
            const auto& name = users.names[k];
            load.addItem(firstUserId + k, name, true, VizeziPresetIdentity::matches(state, "user", name));
            // Delete ids follow the load ids directly. With n = 3, loading uses 10000 to 10002 and
            // deleting 10003 to 10005.
            remove.addItem(firstUserId + n + k, name, true, false);
        }
        menu.addSubMenu(loadTitle, load);
        menu.addSubMenu(deleteTitle, remove);
    }
    menu.addItem(saveCurrentId, saveText, true, false);
    return menu;
}

void VizeziPresetMenu::showFor(juce::Component& editor, juce::Button& presetButton, Target target,
                               std::function<void()> onSaveCurrent)
{
    // The one listing serves both the menu and the handler, so a file added while the menu is open
    // cannot shift k.
    auto users = UserPresets::list(target.plugin);
    auto menu = buildMenu(target, users);
    menu.setLookAndFeel(&presetButton.getLookAndFeel());
    presetButton.setToggleState(true, juce::dontSendNotification);
    menu.showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(&presetButton),
        resultHandler(editor, presetButton, std::move(target), std::move(users), std::move(onSaveCurrent)));
}

std::function<void(int)> VizeziPresetMenu::resultHandler(juce::Component& editor, juce::Button& presetButton,
                                                         Target target, UserPresets users,
                                                         std::function<void()> onSaveCurrent, VizeziPresetAlerts alerts)
{
    return [editorRef = juce::Component::SafePointer<juce::Component>(&editor),
            buttonRef = juce::Component::SafePointer<juce::Button>(&presetButton), target = std::move(target),
            users = std::move(users), onSaveCurrent = std::move(onSaveCurrent), alerts = std::move(alerts)](int id)
    {
        // This check comes before any use of target, whose references belong to the plug-in behind
        // the editor.
        if (editorRef == nullptr || buttonRef == nullptr)
            return;
        // Runs for a dismissed menu too: its id 0 matches no branch below.
        buttonRef->setToggleState(false, juce::dontSendNotification);

        const int factoryCount = target.factoryNames.size();
        const int n = users.names.size();
        if (id >= firstFactoryId && id < firstFactoryId + factoryCount)
        {
            const int row = id - firstFactoryId;
            target.applyFactory(row);
            VizeziPresetIdentity::set(target.parameters.state, "factory", target.factoryNames[row]);
            announceIdentity(target.processor);
        }
        else if (id >= firstUserId && id < firstUserId + n)
        {
            const int k = id - firstUserId;
            // Unlike the factory branch, no identity is set here; only a successful load is
            // announced.
            const auto result = target.loadUser(users.files[k], users.names[k]);
            if (result.failed())
                reportError(result, alerts);
            else
                announceIdentity(target.processor);
        }
        else if (id >= firstUserId + n && id < firstUserId + 2 * n)
        {
            // With n = 3, id 10004 gives k = 1, the second listed preset.
            const int k = id - firstUserId - n;
            askBeforeDeleting(*editorRef, target, users.files[k], users.names[k], alerts);
        }
        else if (id == saveCurrentId && onSaveCurrent)
        {
            onSaveCurrent();
        }
    };
}

void VizeziPresetMenu::askBeforeDeleting(juce::Component& editor, const Target& target, const juce::File& file,
                                         const juce::String& name, const VizeziPresetAlerts& alerts)
{
    if (!alerts.ask)
        return;
    // File, name and alerts are copied because the menu handler may be gone when the answer comes.
    // The references bind to the plug-in's own objects, not to target.
    alerts.ask(&editor, deleteQuestion, name, "Delete", "Cancel",
               [editorRef = juce::Component::SafePointer<juce::Component>(&editor), &processor = target.processor,
                &parameters = target.parameters, &plugin = target.plugin, file, name, alerts](int result)
               {
                   if (result != 1 || editorRef == nullptr)
                       return;
                   const auto deleted = deleteUserPreset(file, plugin);
                   if (deleted.failed())
                   {
                       reportError(deleted, alerts);
                       return;
                   }
                   // Asked at the time of the answer, so a preset loaded meanwhile counts.
                   // Deleting any other preset leaves the identity alone.
                   if (VizeziPresetIdentity::matches(parameters.state, "user", name))
                   {
                       VizeziPresetIdentity::set(parameters.state, "", "");
                       announceIdentity(processor);
                   }
               });
}

juce::Result VizeziPresetMenu::deleteUserPreset(const juce::File& file, const presets::PresetRules& plugin)
{
    // deleteFile also reports success for a file that does not exist, so a missing one must be
    // caught first.
    if (!file.existsAsFile())
        return juce::Result::fail(plugin.deleteMissingText);
    if (!file.deleteFile())
        return juce::Result::fail("The selected preset could not be deleted.");
    return juce::Result::ok();
}

void VizeziPresetMenu::reportError(const juce::Result& result)
{
    reportError(result, VizeziPresetAlerts::system());
}

void VizeziPresetMenu::reportError(const juce::Result& result, const VizeziPresetAlerts& alerts)
{
    // Calling an empty std::function throws, so without warn the failure stays silent.
    if (alerts.warn)
        alerts.warn(failureTitle, result.getErrorMessage());
}
} // namespace rezazu
