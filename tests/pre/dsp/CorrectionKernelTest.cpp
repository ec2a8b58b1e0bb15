// The correction filter's correlation loop gives exactly the samples of the
// plain form (256 passes of out += signal x kernel[j], products rounded
// before they are added), on every path this machine has and for block
// lengths that use every part of the loop (wide runs, single vectors, the
// scalar tail).

#include "pre/dsp/CorrectionKernel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
using Correlate = void (*)(const float*, const float*, float*, int) noexcept;

std::vector<float> plainCorrelation(const std::vector<float>& kernel, const std::vector<float>& signal, int n)
{
    std::vector<float> out((size_t) n, 0.0f);
    for (int j = 0; j < 256; ++j)
        juce::FloatVectorOperations::addWithMultiply(out.data(), signal.data() + j, kernel[(size_t) j], n);
    return out;
}
} // namespace

TEST(CorrectionKernel, SameSamplesAsThePlainSumOnEveryPath)
{
    std::vector<std::pair<const char*, Correlate>> paths{{"portable", rezazu::pre::correlate256Portable},
                                                         {"chosen", rezazu::pre::correlate256}};
    if (rezazu::pre::correlationUsesAvx2())
        paths.emplace_back("avx2", rezazu::pre::correlate256Avx2);

    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> kernel(256);
    for (auto& k : kernel)
        k = 0.05f * noise(random);
    for (const int n : {1, 3, 7, 8, 31, 32, 63, 64, 65, 100, 255, 256, 257, 1000})
    {
        std::vector<float> signal((size_t) n + 255);
        for (auto& x : signal)
            x = noise(random);
        const auto expected = plainCorrelation(kernel, signal, n);
        for (const auto& [name, correlate] : paths)
        {
            std::vector<float> out((size_t) n, 7.0f);
            correlate(kernel.data(), signal.data(), out.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(out[(size_t) i], expected[(size_t) i]) << name << ", n " << n << ", sample " << i;
        }
    }
}
