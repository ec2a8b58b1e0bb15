#pragma once

#include <juce_core/juce_core.h>

namespace rezazu::presets
{
/** User application-data folder / vendorFolder / productFolder / "Presets".
    Path arithmetic only: creates nothing. */
juce::File presetDirectory(const juce::String& vendorFolder, const juce::String& productFolder);

/** Copies each file "*" + extension directly inside oldFolder into
    newFolder under the same name, unless a file of that name is already
    there. Creates newFolder. Old files stay; every failure is silent. */
void migratePresets(const juce::File& oldFolder, const juce::File& newFolder, const juce::String& extension);

/** File-safe form of a preset name: trimmed, at most 64 code points, each of
    < > : " / \ | ? * replaced by '-', trailing dots and blanks removed;
    "User Preset" when nothing is left. */
juce::String sanitiseName(const juce::String& name);

/** folder / (fileName + extension), always a direct child of folder: the
    name is never read as a path (a leading '~' is an ordinary character). */
juce::File childFile(const juce::File& folder, const juce::String& fileName, const juce::String& extension);

/** The file a preset menu listed under `name` when it exists exactly
    (folder / name + extension, a regular file, name a plain file name);
    otherwise the canonical file of the sanitised name. Loading or deleting
    a listed preset must act on the file that was listed, even when its name
    is not in sanitised form. */
juce::File resolvePresetFile(const juce::File& folder, const juce::String& name, const juce::String& extension);
} // namespace rezazu::presets
