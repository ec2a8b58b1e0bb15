#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// User preset files on disk, for both plug-ins: which files of the preset
// folder are presets, the numbered names of the never-overwrite rule, the
// text of a preset file, and the save itself. A save never replaces an
// entry and never leaves a half-written preset: the text goes into a hidden
// temporary file in the same folder, every write, the flush to disk and the
// close are checked, and only a complete file is put in place under a name
// that is taken exclusively (two instances saving the same name at the same
// moment get two files).
//
// Pure file functions: any thread, but the callers (preset menu, save
// callback) run them on the message thread.
namespace rezazu::presets
{
/** The user preset files directly in folder (never in subfolders): regular
    files whose names end in extension (the framework's search matches it in
    any case). The writer's temporary files end otherwise and are never
    listed. Sorted by the preset names (file names without the extension)
    ignoring case, names equal but for case by their exact text. */
juce::Array<juce::File> listPresetFiles(const juce::File& folder, const juce::String& extension);

/** Candidate number n of the never-overwrite rule for a sanitised base
    name: the base itself for n <= 1, otherwise the start of the base
    followed by " n", so that a candidate never exceeds 64 code points nor
    maxNameBytes bytes ("Mix 2", "Mix 3", ...): the first (64 - length of
    " n") code points of the base, fewer when their bytes and those of " n"
    would pass maxNameBytes (cut at a character boundary). */
juce::String numberedName(const juce::String& baseName, int n);

/** The text of a user preset file: the tree as XML in the framework's
    default format (XML declaration, an empty line, "\r\n" line ends also
    after the last line, attributes wrapped past 60 characters), UTF-8
    without byte-order mark; only the tree's essentials when the whole of it
    would be more than the preset loader reads (stateblob::savableText).
    Empty for an invalid tree. */
juce::String presetFileText(const juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters);

/** Writes text into a new file, created exclusively (an existing entry is
    never touched), checking every write, the flush to disk and the close.
    On any failure the file is removed again and the result is false. */
bool writeNewFile(const juce::File& file, const juce::String& text);

/** The same for bytes of any kind. */
bool writeNewFile(const juce::File& file, const void* data, std::size_t size);

/** What putting a finished temporary file in place did. */
enum class Install
{
    installed, ///< the target now holds the temporary file's content; the temporary file is gone
    taken,     ///< an entry of the target's name exists; nothing changed
    failed,    ///< the file system refused; nothing changed at the target
};

/** Puts a complete temporary file in place under target without replacing
    anything: a hard link made atomically and exclusively, then the
    temporary name removed. Where the file system has no hard links, the
    target name is created exclusively as an empty placeholder and the
    temporary file renamed onto it. The temporary file stays when the
    result is not installed. */
Install installExclusively(const juce::File& temporary, const juce::File& target);

/** The placeholder form of installExclusively alone (what it falls back to
    without hard links). */
Install installByPlaceholder(const juce::File& temporary, const juce::File& target);

/** Puts bytes in place as a new file target, never replacing an entry there
    (a link included): written to a hidden temporary file of target's folder
    (writeNewFile), then installExclusively. The temporary file never stays;
    failed also when the bytes could not be written. */
Install installNewFile(const juce::File& target, const void* data, std::size_t size);

/** How a save puts its temporary file in place (installExclusively, unless
    a test stands in for the file system). */
using Installer = std::function<Install(const juce::File& temporary, const juce::File& target)>;

/** Whether a file name is one of the writer's temporary files. */
bool isTemporaryFileName(const juce::String& fileName);

/** The texts of a failed save. */
struct SaveMessages
{
    juce::String folderFailed{"The user preset folder could not be created."};
    juce::String stateInvalid{"The current plug-in state is invalid."};
    juce::String writeFailed{"The preset could not be written."};
    juce::String installFailed{"The preset could not be written."};
};

/** The outcome of a save: ok with the name and file the preset was stored
    under, or a failure with its text (then nothing was created). */
struct SavedPreset
{
    juce::Result result = juce::Result::ok();
    juce::String name;
    juce::File file;
};

/** Saves a new user preset file under name in folder:
    1. creates the folder (folderFailed);
    2. the base name is sanitiseName(name); candidates numberedName(base, 1),
       (base, 2), ... are tried in turn, skipping every name an entry (file
       or folder) already has;
    3. textFor(candidate) gives the file text for the name it will be stored
       under (an empty text: stateInvalid);
    4. the text is written to a hidden temporary file in the folder
       (writeFailed) and installed under candidate + extension; a name taken
       meanwhile (another instance saved it first) moves on to the next
       number, a refusal fails (installFailed).
    The temporary file is removed in every case. Leftovers of saves that
    were interrupted (a crash, a killed host) older than an hour are removed
    on the way. */
SavedPreset saveNewPreset(const juce::File& folder, const juce::String& name, const juce::String& extension,
                          const std::function<juce::String(const juce::String& storedName)>& textFor,
                          const SaveMessages& messages, const Installer& install = installExclusively);
} // namespace rezazu::presets
