#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace rezazu
{
/** The per-user settings file of one plug-in ("RARUVE VED" or "DADIRO ZIR"):
    the framework's XML properties file "<name>.settings" in the folder
    "DEZEZADODAR" of the user's application data (on Linux ~/.config/DEZEZADODAR,
    on macOS ~/Library/Application Support/DEZEZADODAR), saved 3000 ms after a change
    at the latest. It holds the colour set and the interface size.

    Several editors, in one process or many, may hold the same file. Each
    write therefore takes a lock on the settings folder, reloads the file,
    changes its one key and saves at once, so that a value another editor
    wrote in the meantime is kept rather than overwritten by a stale copy.
    Message thread. */
namespace userSettings
{
inline constexpr const char* colourSetKey = "colourSet";
inline constexpr const char* interfaceSizeKey = "interfaceSize";

/** The properties-file options for a plug-in's settings. */
juce::PropertiesFile::Options options(const juce::String& applicationName);

/** The value of an integer key clamped to lo..hi; defaultValue when there is
    no settings file or no such key. */
int read(juce::ApplicationProperties& settings, const juce::String& key, int defaultValue, int lo, int hi);

/** Stores one integer key as described above. Returns false when there is no
    settings file or it could not be written. */
bool write(juce::ApplicationProperties& settings, const juce::String& key, int value);
} // namespace userSettings
} // namespace rezazu
