#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace rezazu::bus
{
/** The BUS's user preset folder: user application data / vendorFolder /
    "RARUVE VED" / "Presets". Creates nothing. */
juce::File presetDirectory(const juce::String& vendorFolder);

/** Copies "*.duzavurev" files of oldFolder into newFolder where absent. */
void migratePresets(const juce::File& oldFolder, const juce::File& newFolder);
} // namespace rezazu::bus

/** Maps user preset names to files and loads them into the BUS state.

    Holds only a reference to the processor's parameter tree. Its
    constructor copies presets of the older folder names into the current
    folder. Message thread only.
*/
class DuzavuRevPresetManager
{
public:
    static inline const juce::String extension{".duzavurev"};
    static inline const juce::String vendorFolder{"DEZEZA DODAR"};
    static inline const juce::String missingMessage{"The selected preset is missing or damaged."};
    static inline const juce::String foreignMessage{"The selected file is not a RARUVE VED preset."};

    explicit DuzavuRevPresetManager(juce::AudioProcessorValueTreeState& parameters);

    static juce::String sanitiseName(juce::String name);

    /** presetDirectory("DEZEZA DODAR") / (sanitiseName(name) + ".duzavurev"). */
    juce::File getPresetFile(const juce::String& name) const;

    /** Loads the user preset listed under name. A file of exactly that name
        in the folder is used as listed; otherwise the sanitised name's file.
        On failure the live state is unchanged. */
    juce::Result loadPreset(const juce::String& name);

    /** Loads a given preset file, marking the state as user preset `name`. */
    juce::Result loadPresetFile(const juce::File& file, const juce::String& name);

    /** Deletes the user preset file listed under exactly this name; false
        when there is none (never the file of another name). */
    bool deletePreset(const juce::String& name);

    /** The preset files in the folder as the preset menu lists them (never
        the writer's temporary files), sorted by name ignoring case. */
    juce::Array<juce::File> getUserPresetFiles() const;

private:
    juce::AudioProcessorValueTreeState& parameters;
};
