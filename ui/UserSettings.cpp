#include "UserSettings.h"

#include <bus/common/XmlInput.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace rezazu::userSettings
{
namespace
{
/** An exclusive lock on a folder for one read-modify-write of a file in it.
    Gives up after a quarter of a second (a crashed holder releases its lock
    with its process; a live one holds it for one small file write): the write
    then goes ahead unlocked rather than blocking the interface. */
class FolderLock
{
public:
    explicit FolderLock(const juce::File& folder)
    {
        fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        for (int attempt = 0; attempt < 125; ++attempt)
        {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            {
                locked = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            juce::Thread::sleep(2);
        }
    }
    ~FolderLock()
    {
        if (fd >= 0)
        {
            if (locked)
                ::flock(fd, LOCK_UN);
            ::close(fd);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd = -1;
    bool locked = false;
};
} // namespace

juce::PropertiesFile::Options options(const juce::String& applicationName)
{
    juce::PropertiesFile::Options o;
    o.applicationName = applicationName;
    o.filenameSuffix = "settings";
#if JUCE_LINUX || JUCE_BSD
    // The framework puts the folder straight into the home folder here; the
    // platform's place for settings is ~/.config.
    o.folderName = ".config/DEZEZADODAR";
#else
    o.folderName = "DEZEZADODAR";
#endif
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

bool setAsideIfDamaged(const juce::File& file)
{
    if (!file.exists())
        return true;
    juce::String whyNot;
    if (xmlinput::parseFile(file, &whyNot) != nullptr)
        return true;
    auto aside = file.getSiblingFile(file.getFileName() + ".damaged");
    if (aside.exists())
        aside = aside.getNonexistentSibling();
    if (file.moveFileTo(aside))
    {
        DBG("Settings file " << file.getFullPathName() << " refused (" << whyNot << "), kept as "
                             << aside.getFileName());
        return true;
    }
    // Another editor may have moved it in the meantime.
    return !file.exists();
}

bool open(juce::ApplicationProperties& settings, const juce::String& applicationName)
{
    auto o = options(applicationName);
    o.commonToAllUsers = false;
    const bool userFileSafe = setAsideIfDamaged(o.getDefaultFile());
    o.commonToAllUsers = true;
    const bool commonFileSafe = setAsideIfDamaged(o.getDefaultFile());
    if (!userFileSafe || !commonFileSafe)
        return false;
    settings.setStorageParameters(options(applicationName));
    return true;
}

namespace
{
/** The user settings file, or null when open() left the settings unopened. */
juce::PropertiesFile* userFile(juce::ApplicationProperties& settings)
{
    return settings.getStorageParameters().applicationName.isEmpty() ? nullptr : settings.getUserSettings();
}
} // namespace

int read(juce::ApplicationProperties& settings, const juce::String& key, int defaultValue, int lo, int hi)
{
    auto* file = userFile(settings);
    const int value = file != nullptr ? file->getIntValue(key, defaultValue) : defaultValue;
    return juce::jlimit(lo, hi, value);
}

bool write(juce::ApplicationProperties& settings, const juce::String& key, int value)
{
    auto* file = userFile(settings);
    if (file == nullptr)
        return false;
    const auto folder = file->getFile().getParentDirectory();
    folder.createDirectory();
    const FolderLock lock(folder);
    if (setAsideIfDamaged(file->getFile()))
        file->reload();
    file->setValue(key, value);
    return file->saveIfNeeded();
}
} // namespace rezazu::userSettings
