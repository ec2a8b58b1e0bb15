#pragma once

// A private home folder and console-region folder for a whole test program,
// made on first use and removed at exit: nothing a processor test does
// touches the user's real preset folders or consoles.

#include "console/SharedRegion.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/stat.h>

namespace rezazu::test
{
/** The program's private home (HOME points there from the first call on);
    call it before the first processor or connection exists. */
inline juce::File privateHome(const char* prefix)
{
    struct Environment
    {
        explicit Environment(const char* name)
        {
            home = juce::File::createTempFile(name);
            home.createDirectory();
            setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
            unsetenv("XDG_CONFIG_HOME");
            const auto regions = home.getChildFile("regions");
            regions.createDirectory();
            // The console link only trusts a private folder.
            chmod(regions.getFullPathName().toRawUTF8(), 0700);
            rezazu::region::setFolderForTesting(regions.getFullPathName().toStdString());
        }
        ~Environment() { home.deleteRecursively(); }
        juce::File home;
    };
    static Environment e(prefix);
    return e.home;
}
} // namespace rezazu::test
