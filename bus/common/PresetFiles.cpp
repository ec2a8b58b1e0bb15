/*
 * Lists user preset files and saves new ones without replacing an existing entry. saveNewPreset
 * looks for a free numbered name, asks the caller for the text, writes it to a temporary file in
 * the same folder and hands that to an installer; installNewFile does the same for one fixed
 * target and ready-made bytes. The file system, not a lock, settles races between instances: names
 * are claimed by exclusive creation or a hard link, and a lost race comes back as taken.
 */
#include "PresetFiles.h"

#include "PluginStateBlob.h"
#include "PresetFolders.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace rezazu::presets
{
namespace
{
const juce::String temporaryPrefix{".preset-save-"};
const juce::String temporarySuffix{".tmp"};
constexpr juce::int64 leftoverAgeMs = 60 * 60 * 1000;

std::string path(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// The file sits in the target's folder because hard links and renames work only within one file
// system. Two 32-bit draws make a 64-bit name; should it exist all the same, exclusive creation in
// writeNewFile fails instead of overwriting.
juce::File newTemporaryFile(const juce::File& folder)
{
    std::random_device device;
    const auto high = (juce::uint64) device() << 32;
    return childFile(folder, temporaryPrefix + juce::String::toHexString((juce::int64)(high | device())),
                     temporarySuffix);
}

/** Temporary files of saves that never finished (the process died between
    writing and installing). Young ones may belong to a save running now in
    another instance and are left alone. */
void removeOldLeftovers(const juce::File& folder)
{
    const auto now = juce::Time::getCurrentTime();
    // The wildcard covers the prefix alone, so isTemporaryFileName also checks the suffix before
    // anything is deleted.
    for (const auto& entry : folder.findChildFiles(juce::File::findFiles, false, temporaryPrefix + "*"))
        if (isTemporaryFileName(entry.getFileName()) &&
            (now - entry.getLastModificationTime()).inMilliseconds() > leftoverAgeMs)
            entry.deleteFile();
}

/** Best effort: makes a new directory entry durable. */
void syncFolder(const juce::File& folder)
{
    const int fd = ::open(path(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

juce::Array<juce::File> listPresetFiles(const juce::File& folder, const juce::String& extension)
{
    // The writer's temporary files end in ".tmp" and so never match.
    auto files = folder.findChildFiles(juce::File::findFiles, false, "*" + extension);
    // Whole file names would sort "Mix 2.x" before "Mix.x", because a space comes before a dot.
    std::stable_sort(files.begin(), files.end(),
                     [](const juce::File& a, const juce::File& b)
                     {
                         // By the names the menu shows: "Mix" before "Mix 2".
                         const auto x = a.getFileNameWithoutExtension();
                         const auto y = b.getFileNameWithoutExtension();
                         const int folded = x.compareIgnoreCase(y);
                         return folded != 0 ? folded < 0 : x.compare(y) < 0;
                     });
    return files;
}

// For n = 12 the suffix " 12" takes 3 characters and 3 bytes, leaving 61 code points of the base
// and 3 bytes less than maxNameBytes.
juce::String numberedName(const juce::String& baseName, int n)
{
    if (n <= 1)
        return baseName;
    const auto suffix = " " + juce::String(n);
    return leadingCharacters(baseName, 64 - suffix.length(), maxNameBytes - (int) suffix.getNumBytesAsUTF8()) + suffix;
}

juce::String presetFileText(const juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    return stateblob::savableText(state, parameters, juce::XmlElement::TextFormat());
}

bool writeNewFile(const juce::File& file, const juce::String& text)
{
    return writeNewFile(file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool writeNewFile(const juce::File& file, const void* data, std::size_t size)
{
    const auto target = path(file);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Nothing is unlinked when open fails, since the entry there may belong to another save.
    if (fd < 0)
        return false;

    const char* bytes = static_cast<const char*>(data);
    auto remaining = size;
    bool ok = true;
    // A write may take fewer bytes than asked: after 4096 of 10000, the next round offers the
    // other 5904. An interrupted call is repeated; a result of 0 counts as failure, which keeps
    // the loop from spinning.
    while (ok && remaining > 0)
    {
        const auto written = ::write(fd, bytes, remaining);
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        if (ok)
        {
            bytes += written;
            remaining -= (size_t) written;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even after an earlier failure.
    ok = (::close(fd) == 0) && ok;
    if (!ok)
        ::unlink(target.c_str());
    return ok;
}

Install installByPlaceholder(const juce::File& temporary, const juce::File& target)
{
    const auto to = path(target);
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EEXIST ? Install::taken : Install::failed;
    ::close(fd);
    // The rename replaces the empty placeholder in one step. Until then others can see an empty
    // file under the target name; if it fails, the placeholder is removed so that the name is free
    // again.
    if (::rename(path(temporary).c_str(), to.c_str()) != 0)
    {
        ::unlink(to.c_str());
        return Install::failed;
    }
    return Install::installed;
}

Install installExclusively(const juce::File& temporary, const juce::File& target)
{
    const auto from = path(temporary);
    if (::link(from.c_str(), path(target).c_str()) == 0)
    {
        ::unlink(from.c_str());
        return Install::installed;
    }
    if (errno == EEXIST)
        return Install::taken;
    // File systems without hard links (some network and exchange volumes).
    return installByPlaceholder(temporary, target);
}

// The target's folder must exist already, as it is not created here; without it the result is
// failed.
Install installNewFile(const juce::File& target, const void* data, std::size_t size)
{
    const auto temporary = newTemporaryFile(target.getParentDirectory());
    if (!writeNewFile(temporary, data, size))
        return Install::failed;
    const auto outcome = installExclusively(temporary, target);
    if (outcome != Install::installed)
        temporary.deleteFile();
    else
        syncFolder(target.getParentDirectory());
    return outcome;
}

bool isTemporaryFileName(const juce::String& fileName)
{
    return fileName.startsWith(temporaryPrefix) && fileName.endsWith(temporarySuffix);
}

SavedPreset saveNewPreset(const juce::File& folder, const juce::String& name, const juce::String& extension,
                          const std::function<juce::String(const juce::String& storedName)>& textFor,
                          const SaveMessages& messages, const Installer& install)
{
    auto fail = [](const juce::String& text) { return SavedPreset{juce::Result::fail(text), {}, {}}; };
    if (folder.getFullPathName().isEmpty() || folder.createDirectory().failed())
        return fail(messages.folderFailed);
    removeOldLeftovers(folder);

    const auto base = sanitiseName(name);
    for (int n = 1;; ++n)
    {
        const auto candidate = numberedName(base, n);
        const auto target = childFile(folder, candidate, extension);
        // This test only saves work: an entry may still appear after it, and the installer has the
        // last word.
        if (target.exists())
            continue;

        // Made anew for each candidate, because the text may contain the name it is stored under.
        const auto text = textFor(candidate);
        if (text.isEmpty())
            return fail(messages.stateInvalid);

        const auto temporary = newTemporaryFile(folder);
        if (!writeNewFile(temporary, text))
            return fail(messages.writeFailed);

        const auto outcome = install(temporary, target);
        if (outcome != Install::installed)
            temporary.deleteFile();
        if (outcome == Install::taken)
            continue; // another instance took this name a moment ago
        if (outcome == Install::failed)
            return fail(messages.installFailed);

        // Comes after the install, since it is the new directory entry that should reach the disk.
        syncFolder(folder);
        return {juce::Result::ok(), candidate, target};
    }
}
} // namespace rezazu::presets
