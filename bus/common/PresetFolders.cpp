#include "PresetFolders.h"

namespace rezazu::presets
{
juce::File presetDirectory(const juce::String& vendorFolder, const juce::String& productFolder)
{
    const auto base = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    return childFile(childFile(childFile(base, vendorFolder, {}), productFolder, {}), "Presets", {});
}

void migratePresets(const juce::File& oldFolder, const juce::File& newFolder, const juce::String& extension)
{
    if (oldFolder.getFullPathName().isEmpty() || !oldFolder.isDirectory())
        return;
    if (!newFolder.createDirectory())
        return;

    const auto files = oldFolder.findChildFiles(juce::File::findFiles, false, "*" + extension);
    for (const auto& file : files)
    {
        const auto target = childFile(newFolder, file.getFileName(), {});
        if (target.existsAsFile())
            continue;
        file.copyFileTo(target);
    }
}

juce::String sanitiseName(const juce::String& name)
{
    auto text = name.trim();
    if (text.length() > 64)
        text = text.substring(0, 64);
    for (auto c : juce::String("<>:\"/\\|?*"))
        text = text.replaceCharacter(c, '-');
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
        if (listed.existsAsFile() && listed.getParentDirectory() == folder)
            return listed;
    }
    return childFile(folder, sanitiseName(name), extension);
}
} // namespace rezazu::presets
