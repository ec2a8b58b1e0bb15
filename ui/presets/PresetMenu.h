#pragma once

#include "PresetAlerts.h"

#include "bus/common/PresetLoading.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>

namespace rezazu
{
/** The preset menu of both editors, opened by the PRESET header button.

    The editor's PRESET handler calls (BUS; the PRE passes its own processor,
    `presetManager` and `rezazu::pre::factoryPresets`):

        rezazu::VizeziPresetMenu::show(*this, presetButton, processor, presetManager,
                                       rezazu::bus::factoryPresets, rezazu::bus::factoryPresets.size(),
                                       [this] { showSavePresetDialog(); });

    Menu (ids in brackets): the first factory row [1]; the submenu "DEMO -
    Explore the System" with the other rows [2 .. count]; a separator; with
    user presets in the folder, the submenus "LOAD USER" [10000 + k] and
    "DELETE USER" [10000 + n + k] over the n preset names sorted ignoring
    case; last "SAVE CURRENT AS..." [900]. The entry matching the preset
    identity of the live state is ticked (factory or LOAD USER).

    Choosing a factory row applies it (each parameter in its own host
    gesture), marks the identity ("factory", row name) and tells the host.
    LOAD USER loads the very file that was listed through the preset
    manager; DELETE USER asks "Delete user preset?" and deletes that file,
    clearing the identity when it named the deleted preset. Failures show
    "Preset action failed" with the manager's text. SAVE CURRENT AS... calls
    onSaveCurrent. Nothing happens once the editor or the button is gone.

    Requirements on the types: the processor derives from
    juce::AudioProcessor and has its juce::AudioProcessorValueTreeState as
    `parameters`; the preset manager has `rules()` (the plug-in's
    presets::PresetRules: folder, extension, texts) and `juce::Result
    loadPresetFile(const juce::File&, const juce::String& name)` (else
    `loadPreset(name)` is used); a factory row has `name` and is
    applied by the `applyFactoryPreset(parameters, row)` found beside its
    type (rezazu::bus:: or rezazu::pre::applyFactoryPreset).

    Keeps no state. Message thread only; the menu is asynchronous. */
class VizeziPresetMenu
{
public:
    static constexpr int firstFactoryId = 1;
    static constexpr int saveCurrentId = 900;
    static constexpr int firstUserId = 10000;
    static constexpr const char* demoTitle = "DEMO - Explore the System";
    static constexpr const char* loadTitle = "LOAD USER";
    static constexpr const char* deleteTitle = "DELETE USER";
    static constexpr const char* saveText = "SAVE CURRENT AS...";
    static constexpr const char* failureTitle = "Preset action failed";
    static constexpr const char* deleteQuestion = "Delete user preset?";

    /** One plug-in's side of the menu, gathered by show() from the template
        arguments. */
    struct Target
    {
        juce::AudioProcessor& processor;
        juce::AudioProcessorValueTreeState& parameters;
        const presets::PresetRules& plugin;
        juce::StringArray factoryNames;
        std::function<void(int row)> applyFactory;
        std::function<juce::Result(const juce::File&, const juce::String& name)> loadUser;
    };

    /** The user presets as the menu lists them when it opens. */
    struct UserPresets
    {
        juce::StringArray names;
        juce::Array<juce::File> files; ///< files[k] is listed as names[k]

        static UserPresets list(const presets::PresetRules& plugin);
    };

    template <typename Editor, typename Processor, typename PresetManager, typename FactoryPresets>
    static void show(Editor& editor, juce::Button& presetButton, Processor& processor, PresetManager& presetManager,
                     const FactoryPresets& factoryPresets, std::size_t count, std::function<void()> onSaveCurrent)
    {
        showFor(editor, presetButton, makeTarget(processor, presetManager, factoryPresets, count),
                std::move(onSaveCurrent));
    }

    /** The plug-in's side of the menu: its folder, extension and texts are
        its preset manager's rules(). */
    template <typename Processor, typename PresetManager, typename FactoryPresets>
    static Target makeTarget(Processor& processor, PresetManager& presetManager, const FactoryPresets& factoryPresets,
                             std::size_t count)
    {
        auto& parameters = processor.parameters;
        const presets::PresetRules& plugin = presetManager.rules();
        jassert(parameters.state.getType().toString() == plugin.stateType); // the manager of another plug-in
        Target target{processor, parameters, plugin, {}, {}, {}};
        count = std::min(count, std::size(factoryPresets));
        for (std::size_t i = 0; i < count; ++i)
            target.factoryNames.add(juce::String::fromUTF8(factoryPresets[i].name));
        target.applyFactory = [&parameters, &factoryPresets](int row)
        { applyFactoryRow(parameters, factoryPresets[(std::size_t) row]); };
        target.loadUser = [&presetManager](const juce::File& file, const juce::String& name)
        {
            if constexpr (requires { presetManager.loadPresetFile(file, name); })
                return presetManager.loadPresetFile(file, name);
            else
                return presetManager.loadPreset(name);
        };
        return target;
    }

    /** Builds the menu, switches the button on and opens the menu under it,
        with the button's look-and-feel. */
    static void showFor(juce::Component& editor, juce::Button& presetButton, Target target,
                        std::function<void()> onSaveCurrent);

    /** The menu for the live state of target and a list of user presets. */
    static juce::PopupMenu buildMenu(const Target& target, const UserPresets& users);

    /** The handler show() gives the menu; it keeps the snapshot of users. */
    static std::function<void(int)> resultHandler(juce::Component& editor, juce::Button& presetButton, Target target,
                                                  UserPresets users, std::function<void()> onSaveCurrent,
                                                  VizeziPresetAlerts alerts = VizeziPresetAlerts::system());

    /** The alert "Preset action failed" with the result's text. */
    static void reportError(const juce::Result& result);
    static void reportError(const juce::Result& result, const VizeziPresetAlerts& alerts);

    /** Deletes a listed user preset file; the failure texts are the
        plug-in's. */
    static juce::Result deleteUserPreset(const juce::File& file, const presets::PresetRules& plugin);

private:
    template <typename Row>
    static void applyFactoryRow(juce::AudioProcessorValueTreeState& parameters, const Row& row)
    {
        applyFactoryPreset(parameters, row); // the plug-in's own steps, found beside the row's type
    }

    static void askBeforeDeleting(juce::Component& editor, const Target& target, const juce::File& file,
                                  const juce::String& name, const VizeziPresetAlerts& alerts);
};
} // namespace rezazu
