#pragma once

// Benchmark programs that construct processors keep the console region files
// in a private temporary folder, removed at the end, so they never meet the
// regions of a real session.

#include "console/SharedRegion.h"

#include <juce_core/juce_core.h>

#include <sys/stat.h>

namespace rezazu::bench
{
class PrivateRegionFolder
{
public:
    explicit PrivateRegionFolder(const char* name)
        : folder(juce::File::createTempFile(name))
    {
        folder.createDirectory();
        chmod(folder.getFullPathName().toRawUTF8(), 0700);
        rezazu::region::setFolderForTesting(folder.getFullPathName().toStdString());
    }

    ~PrivateRegionFolder() { folder.deleteRecursively(); }

    PrivateRegionFolder(const PrivateRegionFolder&) = delete;
    PrivateRegionFolder& operator=(const PrivateRegionFolder&) = delete;

private:
    juce::File folder;
};
} // namespace rezazu::bench
