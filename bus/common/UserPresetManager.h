#pragma once

#include "PresetLoading.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace rezazu::presets
{
/** The preset manager both plug-ins' editors hold (as DuzavuRevPresetManager
    and RozuraZurPresetManager, which give it their PresetRules): maps user
    preset names to files in the plug-in's folder, loads them into the
    parameter tree and deletes them.

    Holds a reference to the processor's parameter tree and to the plug-in's
    rules (static data). Its constructor copies presets of the older vendor
    folders ("Vurazedazez", then "Dezeza Dodar") into the current one, never
    over an entry there, and only their regular preset files within the
    preset size cap (migratePresets: FIFOs, links and devices are skipped and
    named in the log). A load changes the parameter state and its preset
    identity only (PresetLoading.h) and does not tell the host. Message
    thread only. */
class UserPresetManager
{
public:
    /** Trimmed, at most 64 code points, < > : " / \ | ? * as '-', trailing
        dots and blanks removed; "User Preset" when nothing is left. */
    static juce::String sanitiseName(juce::String name);

    /** The current preset folder (PresetRules::folder). Creates nothing. */
    juce::File folder() const;

    /** folder() / (sanitiseName(name) + extension), always a direct child of
        the folder. Touches nothing on disk. */
    juce::File getPresetFile(const juce::String& name) const;

    /** Loads the user preset listed under name: the file of exactly that name
        in the folder when there is one (a name the menu listed need not be in
        sanitised form), otherwise the sanitised name's file. On failure the
        result carries the plug-in's text and the live state is untouched. */
    juce::Result loadPreset(const juce::String& name);

    /** Loads a given preset file, marking the state as user preset `name`. */
    juce::Result loadPresetFile(const juce::File& file, const juce::String& name);

    /** Deletes the user preset file listed under exactly this name; false
        when there is none (never the file of another name). */
    bool deletePreset(const juce::String& name);

    /** The preset files in the folder as the preset menu lists them (never
        the writer's temporary files), sorted by name ignoring case. */
    juce::Array<juce::File> getUserPresetFiles() const;

protected:
    UserPresetManager(juce::AudioProcessorValueTreeState& parameters, const PresetRules& rules);

private:
    juce::AudioProcessorValueTreeState& parameters;
    const PresetRules& rules;
};
} // namespace rezazu::presets
