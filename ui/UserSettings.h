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

/** Points settings at a plug-in's settings file. The framework parses the
    file as soon as it is first read, and its parser can hang for ever on
    damaged text, so each file it would parse (the user's and the all-users
    one) is first checked with the checked XML reader; one that is refused is
    moved aside (see setAsideIfDamaged) and the settings start from defaults.
    Returns false, leaving settings unopened (reads give defaults, writes
    fail), when a refused file cannot be moved aside. */
bool open(juce::ApplicationProperties& settings, const juce::String& applicationName);

/** True when file is absent or passes the checked XML reader, or was moved
    to a free sibling name "<name>.damaged" (never deleted, never over an
    earlier kept file); false when it is refused and still in place. */
bool setAsideIfDamaged(const juce::File& file);

/** The value of an integer key clamped to lo..hi; defaultValue when there is
    no settings file or no such key. */
int read(juce::ApplicationProperties& settings, const juce::String& key, int defaultValue, int lo, int hi);

/** Stores one integer key as described above (a file damaged in the
    meantime is moved aside first). Returns false when there is no settings
    file or it could not be written. */
bool write(juce::ApplicationProperties& settings, const juce::String& key, int value);
} // namespace userSettings
} // namespace rezazu
