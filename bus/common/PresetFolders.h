#pragma once

#include <juce_core/juce_core.h>

namespace rezazu::presets
{
/** User application-data folder / vendorFolder / productFolder / "Presets".
    Path arithmetic only: creates nothing. */
juce::File presetDirectory(const juce::String& vendorFolder, const juce::String& productFolder);

/** The longest name a file system takes, in bytes of UTF-8 (Linux and
    macOS file systems). */
inline constexpr int maxFileNameBytes = 255;

/** The longest preset name, in bytes of UTF-8: a preset's file name is its
    name and an extension of a dot and nine letters (".duzavurev",
    ".rozurazur"). A name that is within its 64 code points can still be
    longer in bytes (a code point takes up to four). */
inline constexpr int maxNameBytes = maxFileNameBytes - 10;

/** What migratePresets did. */
struct Migration
{
    /** Names of the files copied into the new folder. */
    juce::StringArray copied;
    /** One line per preset file of the old folder that was not copied
        although no entry of its name was in the new folder: its path and
        why. Each is also written to the framework's log. */
    juce::StringArray skipped;
};

/** Copies each file "*" + extension directly inside oldFolder into
    newFolder under the same name, unless an entry of that name is already
    there. Creates newFolder. An old folder may hold anything, so only
    regular files that are not symbolic links, of at most the preset size
    cap (xmlinput::maxFileBytes), are copied: each is opened without
    following a link and without blocking, and judged by what was opened
    (files::readRegularFile). A FIFO, a link (to a device such as /dev/zero,
    or anywhere else), a device or a larger file is skipped and named in the
    log. The copy is put in place exclusively (installNewFile), so an entry
    that appears in the new folder meanwhile, a link included, is neither
    replaced nor written through. Old files stay. */
Migration migratePresets(const juce::File& oldFolder, const juce::File& newFolder, const juce::String& extension);

/** The longest start of text that has at most maxCodePoints code points and
    at most maxBytes bytes of UTF-8: cut only at a character boundary. */
juce::String leadingCharacters(const juce::String& text, int maxCodePoints, int maxBytes);

/** File-safe form of a preset name: trimmed, at most 64 code points and at
    most maxNameBytes bytes (cut at a character boundary), each of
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
