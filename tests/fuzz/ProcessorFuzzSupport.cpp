#include "ProcessorFuzzSupport.h"

#include "FuzzTargets.h"
#include "bus/common/PluginStateBlob.h"
#include "support/PrivateHome.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rezazu::fuzz
{
namespace
{
juce::File home()
{
    return rezazu::test::privateHome("fuzz-home");
}

/** What the processors' timers do between loads in a host: retired console
    contexts are freed; and the telemetry files of the consoles restored
    states named are removed. */
template <typename Processor>
Processor& tended(Processor& p)
{
    static int calls = 0;
    if (++calls % 256 == 0)
    {
        p.connection.maintenance();
        const auto regions = home().getChildFile("regions");
        for (const auto& file : regions.findChildFiles(juce::File::findFiles, false, "rezazu-psu-*"))
            file.deleteFile();
    }
    return p;
}

void checkParameterValues(juce::AudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const float value = parameter->getValue();
        if (!std::isfinite(value) || value < 0.0f || value > 1.0f)
        {
            std::fprintf(stderr, "%s = %g\n", parameter->getName(64).toRawUTF8(), (double) value);
            broken("a parameter holds a value outside its range");
        }
    }
}

template <typename Processor>
void checkSavedStateRestoresToItself(Processor& p)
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
} // namespace

void broken(const char* promise)
{
    std::fprintf(stderr, "fuzz target broke its promise: %s\n", promise);
    std::abort();
}

DuzavuRevAudioProcessor& busProcessor()
{
    // Kept until the process ends: the fuzzer leaves through exit(), after
    // which destroying JUCE objects is not safe.
    static auto* bus = (home(), new DuzavuRevAudioProcessor());
    return tended(*bus);
}

RozuraZurAudioProcessor& preProcessor()
{
    static auto* pre = (home(), new RozuraZurAudioProcessor());
    return tended(*pre);
}

void restoreFuzzedState(juce::AudioProcessor& p, const std::uint8_t* data, std::size_t size)
{
    juce::MemoryBlock blob;
    if (size >= 4 && std::memcmp(data, "VC2!", 4) == 0)
    {
        blob.append(data, size);
    }
    else
    {
        const std::uint32_t fields[2] = {rezazu::stateblob::magic, (std::uint32_t) size};
        for (const auto field : fields)
            for (int i = 0; i < 4; ++i)
            {
                const auto byte = (char) (field >> (8 * i));
                blob.append(&byte, 1);
            }
        blob.append(data, size);
        blob.append("", 1);
    }
    p.setStateInformation(blob.getData(), (int) blob.getSize());
}

void checkStateAfterLoad(DuzavuRevAudioProcessor& p)
{
    checkParameterValues(p);
    checkSavedStateRestoresToItself(p);
}

void checkStateAfterLoad(RozuraZurAudioProcessor& p)
{
    checkParameterValues(p);
    checkSavedStateRestoresToItself(p);
}
} // namespace rezazu::fuzz
