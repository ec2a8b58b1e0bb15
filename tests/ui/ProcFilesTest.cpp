/*
 * Feeds literal cpuinfo and meminfo text to the platform parsers, so the results do not depend on
 * the machine; text without a usable field gives an empty name or zero bytes.
 */
#include <ui/platform/Platform.h>

#include <gtest/gtest.h>

namespace
{
TEST(ProcFiles, ProcessorNameFromCpuinfo)
{
    struct Case
    {
        const char* text;
        const char* name;
    };
    // The first of several model names wins, and a line without a colon gives none.
    const Case cases[] = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\nmodel name\t: "
         "other\n",
         "Intel(R) Xeon(R) CPU @ 2.20GHz"},
        {"model name:AMD EPYC 7B13\n", "AMD EPYC 7B13"},
        {"processor\t: 0\nBogoMIPS\t: 50.00\nCPU implementer\t: 0x41\n", ""},
        {"", ""},
        {"model name\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rezazu::platform::cpuModelFromCpuinfo(c.text), c.name) << c.text;
}

TEST(ProcFiles, MemoryFromMeminfo)
{
    struct Case
    {
        const char* text;
        juce::int64 bytes;
    };
    // 2048 kB becomes 2048 * 1024 = 2097152 bytes; another unit or no number gives 0.
    const Case cases[] = {
        {"MemTotal:       16384256 kB\nMemFree:         1000 kB\n", 16384256LL * 1024},
        {"MemFree: 1 kB\nMemTotal: 2048 kB\n", 2048LL * 1024},
        {"MemTotal: lots\n", 0},
        {"MemTotal: 2048 MB\n", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rezazu::platform::memoryFromMeminfo(c.text), c.bytes) << c.text;
}
} // namespace
