#include "ProcessorFuzzSupport.h"

#include "FuzzTargets.h"
#include "ProcessorTestSupport.h"
#include "bus/common/PluginStateBlob.h"

#include <cstdio>
#include <cstdlib>

namespace rezazu::fuzz
{
namespace
{
int calls = 0;
} // namespace

void broken(const char* promise)
{
    std::fprintf(stderr, "fuzz target broke its promise: %s\n", promise);
    std::abort();
}

DuzavuRevAudioProcessor& processor()
{
    // Made in the test programs' private home and console folder, and kept
    // until the process ends: the fuzzer leaves through exit(), after which
    // destroying JUCE objects is not safe.
    static auto* bus = rezazu::test::makeProcessor().release();
    if (++calls % 256 == 0)
    {
        // What the processor's timer does between loads in a host: retired
        // console contexts are freed.
        bus->connection.maintenance();
        const auto regions = rezazu::test::testHome().getChildFile("regions");
        for (const auto& file : regions.findChildFiles(juce::File::findFiles, false, "rezazu-psu-*"))
            file.deleteFile();
    }
    return *bus;
}

void checkSavedStateRestoresToItself(DuzavuRevAudioProcessor& p)
{
    juce::MemoryBlock first, second;
    p.getStateInformation(first);
    p.setStateInformation(first.getData(), (int) first.getSize());
    if (p.getLastStateRestoreError().isNotEmpty())
    {
        std::fprintf(stderr, "saved: %s\nrefused because %s\n", static_cast<const char*>(first.getData()) + 8,
                     p.getLastStateRestoreError().toRawUTF8());
        broken("a saved state is refused on restore");
    }
    p.getStateInformation(second);
    // The same elements and values; the order of attributes may differ (a
    // property the live tree already held keeps its place when saved).
    const auto a = rezazu::stateblob::read(first.getData(), (int) first.getSize());
    const auto b = rezazu::stateblob::read(second.getData(), (int) second.getSize());
    if (a == nullptr || b == nullptr || !a->isEquivalentTo(b.get(), true))
    {
        std::fprintf(stderr, "saved:    %s\nrestored: %s\n", static_cast<const char*>(first.getData()) + 8,
                     static_cast<const char*>(second.getData()) + 8);
        broken("a saved state does not restore to itself");
    }
}
} // namespace rezazu::fuzz
