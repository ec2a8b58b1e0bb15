/*
 * Parses /proc text handed in by the caller, line by line; the first line with the wanted key
 * decides the result.
 */
#include "Platform.h"

namespace rezazu::platform
{
juce::String cpuModelFromCpuinfo(const juce::String& cpuinfo)
{
    for (const auto& line : juce::StringArray::fromLines(cpuinfo))
    {
        const auto key = line.upToFirstOccurrenceOf(":", false, false).trim();
        // Without a colon the whole line becomes the key, so a bare "model name" is skipped here.
        if (key == "model name" && line.containsChar(':'))
            return line.fromFirstOccurrenceOf(":", false, false).trim();
    }
    return {};
}

juce::int64 memoryFromMeminfo(const juce::String& meminfo)
{
    for (const auto& line : juce::StringArray::fromLines(meminfo))
    {
        if (line.upToFirstOccurrenceOf(":", false, false).trim() != "MemTotal")
            continue;
        auto value = line.fromFirstOccurrenceOf(":", false, false).trim();
        if (!value.containsOnly("0123456789 kB") || !value.endsWithIgnoreCase("kB"))
            return 0;
        const auto kib = value.dropLastCharacters(2).trim().getLargeIntValue();
        // "16384 kB" gives 16384 * 1024 = 16777216 bytes.
        return kib > 0 ? kib * 1024 : 0;
    }
    return 0;
}
} // namespace rezazu::platform
