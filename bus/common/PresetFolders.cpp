/*
 * Works out where presets live, copies them from an old folder into the new one, and maps preset
 * names to file names. The paths are joined by childFile, so a name is appended as text to a
 * folder's path. migratePresets lists the old folder, then reads and installs one entry at a time,
 * so an entry that cannot be copied does not stop the rest. resolvePresetFile tries the name as
 * given first and falls back to the form sanitiseName makes.
 */
#include "PresetFolders.h"

#include "PresetFiles.h"
#include "RegularFiles.h"
#include "XmlInput.h"

namespace rezazu::presets
{
juce::File presetDirectory(const juce::String& vendorFolder, const juce::String& productFolder)
{
    const auto base = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    return childFile(childFile(childFile(base, vendorFolder, {}), productFolder, {}), "Presets", {});
}

Migration migratePresets(const juce::File& oldFolder, const juce::File& newFolder, const juce::String& extension)
{
    Migration done;
    if (oldFolder.getFullPathName().isEmpty() || !oldFolder.isDirectory())
        return done;
    // Without a target folder nothing can be copied, and both lists go back empty, just as when
    // there is no old folder.
    if (!newFolder.createDirectory())
        return done;

    auto skip = [&done](const juce::File& file, const juce::String& why)
    {
        const auto line = "Preset migration: " + file.getFullPathName() + " was not copied: " + why + ".";
        done.skipped.add(line);
        juce::Logger::writeToLog(line);
    };

    // The listing follows links and counts FIFOs and devices as files; each
    // entry is judged again by what opening it finds.
    const auto listed = oldFolder.findChildFiles(juce::File::findFiles, false, "*" + extension);
    for (const auto& file : listed)
    {
        const auto target = childFile(newFolder, file.getFileName(), {});
        // The link test is needed as well: exists() follows a link, so a link whose target is gone
        // would look like a free name.
        if (target.exists() || target.isSymbolicLink())
            continue;

        juce::MemoryBlock bytes;
        const auto read = files::readRegularFile(file, xmlinput::maxFileBytes, files::Links::refuse, bytes);
        if (read != files::Read::read)
        {
            skip(file, files::describe(read));
            continue;
        }
        switch (installNewFile(target, bytes.getData(), bytes.getSize()))
        {
            case Install::installed:
                done.copied.add(file.getFileName());
                break;
            case Install::taken:
                // Goes into neither list, like a name that was there from the start.
                break; // an entry of that name appeared meanwhile: it stays
            case Install::failed:
                skip(file, "the copy could not be written");
                break;
        }
    }
    return done;
}

juce::String leadingCharacters(const juce::String& text, int maxCodePoints, int maxBytes)
{
    const auto start = text.getCharPointer();
    auto end = start;
    int count = 0;
    std::ptrdiff_t bytes = 0;
    while (!end.isEmpty() && count < maxCodePoints)
    {
        auto next = end;
        ++next;
        // One step of the pointer passes a whole code point, so the distance between the addresses
        // is its length in UTF-8. With maxBytes 5 and two three-byte characters, the first gives
        // 3, the second would give 6, and only the first is kept.
        const auto size = next.getAddress() - end.getAddress();
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        ++count;
        end = next;
    }
    return juce::String(start, end);
}

juce::String sanitiseName(const juce::String& name)
{
    auto text = leadingCharacters(name.trim(), 64, maxNameBytes);
    // One single-byte character takes the place of another, so the byte limit kept by the cut
    // above still holds.
    for (auto c : juce::String("<>:\"/\\|?*"))
        text = text.replaceCharacter(c, '-');
    // Runs after the cut, since the cut can itself leave a blank or dot at the end. A name such as
    // ".." loses everything here and becomes the default name.
    while (text.endsWithChar('.') || text.endsWithChar(' '))
        text = text.dropLastCharacters(1);
    return text.isEmpty() ? juce::String("User Preset") : text;
}

juce::File childFile(const juce::File& folder, const juce::String& fileName, const juce::String& extension)
{
    auto path = folder.getFullPathName();
    if (!path.endsWithChar(juce::File::getSeparatorChar()))
        path << juce::File::getSeparatorChar();
    return juce::File(path + fileName + extension);
}

juce::File resolvePresetFile(const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    // A juce::String cannot hold a 0 character, so separators are all that
    // could make a name a path.
    const bool plainName =
        name.isNotEmpty() && name != "." && name != ".." && !name.containsChar('/') && !name.containsChar('\\');
    if (plainName)
    {
        const auto listed = childFile(folder, name, extension);
        // The parent must be the folder itself, so the file returned here is a direct child of it.
        if (listed.existsAsFile() && listed.getParentDirectory() == folder)
            return listed;
    }
    return childFile(folder, sanitiseName(name), extension);
}
} // namespace rezazu::presets
