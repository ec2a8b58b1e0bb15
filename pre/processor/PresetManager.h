#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace rezazu::pre
{
/** The PRE's user preset folder: user application data / vendorFolder /
    "DADIRO ZIR" / "Presets". Creates nothing. */
juce::File presetDirectory(const juce::String& vendorFolder);

/** Copies "*.rozurazur" files of oldFolder into newFolder where no file of
    that name is; the old files stay. Every failure is silent. */
void migratePresets(const juce::File& oldFolder, const juce::File& newFolder);
} // namespace rezazu::pre

/** Maps PRE user preset names to files and loads them into the PRE state.

    Holds only a reference to the processor's parameter tree. Its constructor
    copies presets of the older vendor folders ("Vurazedazez", then "Dezeza
    Dodar") into the current one, never over a file there. A load changes
    the parameter state and its preset identity only: the console, the help
    settings, the model hold and the level-match state stay as they are, and
    the host is not told (the caller does that). Message thread only.
*/
class RozuraZurPresetManager
{
public:
    static inline const juce::String extension{".rozurazur"};
    static inline const juce::String vendorFolder{"DEZEZA DODAR"};
    static inline const juce::String missingMessage{"The selected preset no longer exists."};
    static inline const juce::String damagedMessage{"The selected preset is damaged."};
    static inline const juce::String foreignMessage{"The selected file is not a DADIRO ZIR preset."};

    explicit RozuraZurPresetManager(juce::AudioProcessorValueTreeState& parameters);

    /** Trimmed, at most 64 code points, < > : " / \ | ? * as '-', trailing
        dots and blanks removed; "User Preset" when nothing is left. */
    static juce::String sanitiseName(juce::String name);

    /** presetDirectory("DEZEZA DODAR") / (sanitiseName(name) + ".rozurazur"),
        always a direct child of the folder. Touches nothing on disk. */
    juce::File getPresetFile(const juce::String& name) const;

    /** Loads the user preset listed under name: the file of exactly that name
        in the folder when there is one (a name the menu listed need not be in
        sanitised form), otherwise the sanitised name's file. Fails with
        missingMessage, damagedMessage or foreignMessage and leaves the live
        state untouched. */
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
