#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace rezazu::test
{
/** A small model architecture registered in the test program only
    ("RezazuTestModel"): out = gain * in + offset, optionally with two
    outputs, a non-finite idle output, or a Reset that throws. It records how
    the host drives it. */
struct TestModelLog
{
    struct ResetCall
    {
        double rate;
        int maxBuffer;
        bool prewarm;
        double width;
    };
    std::vector<ResetCall> resets;
    std::vector<std::string> widthsSetWithPrewarm; // "on"/"off" at each SetSlimmableSize
    int builds = 0;
    int largestBlock = 0;
};

TestModelLog& testModelLog();

/** Model file text of the test architecture. sampleRate <= 0 leaves
    "sample_rate" out. */
std::string testModelText(double sampleRate, float gain = 1.0f, float offset = 0.0f, int outputs = 1,
                          bool nanIdle = false, bool throwOnReset = false);
} // namespace rezazu::test
