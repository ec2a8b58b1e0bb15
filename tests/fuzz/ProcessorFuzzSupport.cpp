#include "ProcessorFuzzSupport.h"

#include "FuzzTargets.h"
#include "console/SharedRegion.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace rezazu::fuzz
{
namespace
{
struct Environment
{
    Environment()
    {
        home = juce::File::createTempFile("rezazu-fuzz-home");
        home.createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv("XDG_CONFIG_HOME");
        regions = home.getChildFile("regions");
        regions.createDirectory();
        chmod(regions.getFullPathName().toRawUTF8(), 0700); // the console link only trusts a private folder
        rezazu::region::setFolderForTesting(regions.getFullPathName().toStdString());
        bus = std::make_unique<DuzavuRevAudioProcessor>();
    }

    // The processor and the home folder stay until the process ends: the
    // fuzzer leaves through exit(), after which destroying JUCE objects is
    // not safe.

    juce::File home, regions;
    std::unique_ptr<DuzavuRevAudioProcessor> bus;
    int calls = 0;
};

Environment& environment()
{
    static auto* e = new Environment();
    return *e;
}
} // namespace

void broken(const char* promise)
{
    std::fprintf(stderr, "fuzz target broke its promise: %s\n", promise);
    std::abort();
}

DuzavuRevAudioProcessor& processor()
{
    auto& e = environment();
    if (++e.calls % 256 == 0)
        for (const auto& file : e.regions.findChildFiles(juce::File::findFiles, false, "rezazu-psu-*"))
            file.deleteFile();
    return *e.bus;
}

void checkSavedStateRestoresToItself(DuzavuRevAudioProcessor& p)
{
    juce::MemoryBlock first, second;
    p.getStateInformation(first);
    p.setStateInformation(first.getData(), (int) first.getSize());
    if (p.getLastStateRestoreError().isNotEmpty())
        broken("a saved state is refused on restore");
    p.getStateInformation(second);
    if (first != second)
    {
        std::fprintf(stderr, "saved:    %s\nrestored: %s\n", first.toString().toRawUTF8(),
                     second.toString().toRawUTF8());
        broken("a saved state does not restore to itself");
    }
}
} // namespace rezazu::fuzz
