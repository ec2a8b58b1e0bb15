// The tone filter bank gives exactly the samples of the framework's
// double-precision IIR filters run sample by sample in stage order: every
// stage count, mono and stereo, blocks of any length, coefficients changed
// with the memories kept, and a reset.

#include "pre/dsp/ToneFilterBank.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<double>;

std::array<Coefficients::Ptr, 4> designs(double fs, double tilt)
{
    return {Coefficients::makeLowShelf(fs, 30.0, 0.72, juce::Decibels::decibelsToGain(1.2 * tilt)),
            Coefficients::makeHighShelf(fs, 9800.0, 0.62, juce::Decibels::decibelsToGain(2.18 * tilt)),
            Coefficients::makePeakFilter(fs, 1000.0, 0.7, juce::Decibels::decibelsToGain(-3.0 * tilt)),
            Coefficients::makeHighPass(fs, 20.0, 0.7)};
}
} // namespace

TEST(ToneFilterBank, SameSamplesAsTheFrameworksFiltersInStageOrder)
{
    constexpr double fs = 48000.0;
    // One seeded generator runs through all the cases, so the blocks of a case depend on the cases
    // before it.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::uniform_int_distribution<int> length(1, 700);
    for (int stages = 0; stages <= 4; ++stages)
        for (int channels = 1; channels <= 2; ++channels)
        {
            SCOPED_TRACE(std::to_string(stages) + " stages, " + std::to_string(channels) + " channels");
            rezazu::pre::ToneFilterBank bank;
            std::array<std::array<juce::dsp::IIR::Filter<double>, 4>, 2> reference;
            auto load = [&](double tilt)
            {
                const auto d = designs(fs, tilt);
                // All four stages are loaded whatever the stage count under test, so the bank must
                // leave the extra ones out by itself.
                for (int s = 0; s < 4; ++s)
                {
                    bank.setCoefficients(s, d[(size_t) s]->getRawCoefficients());
                    // Swapping the coefficient object leaves a reference filter's memory alone as
                    // long as the filter order is unchanged, and each stage keeps its kind of
                    // design, so the state carries over at block 10.
                    for (auto& filters : reference)
                        filters[(size_t) s].coefficients = d[(size_t) s];
                }
            };
            load(1.0);
            for (auto& filters : reference)
                for (auto& f : filters)
                    f.reset();
            bank.reset();
            for (int block = 0; block < 30; ++block)
            {
                if (block == 10)
                    load(-0.5); // new coefficients, memories kept
                if (block == 20)
                {
                    bank.reset();
                    for (auto& filters : reference)
                        for (auto& f : filters)
                            f.reset();
                }
                const int n = length(random);
                std::array<std::vector<float>, 2> data{std::vector<float>((size_t) n), std::vector<float>((size_t) n)};
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        data[ch][(size_t) i] = noise(random);
                if (block == 5)
                    data[0][0] = NAN; // becomes 0 without stages; the memories would keep it
                auto expected = data;
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        // The signal stays in double from stage to stage and is rounded to float
                        // once at the end; rounding between stages would already break the exact
                        // comparison.
                        double y = data[ch][(size_t) i];
                        for (int s = 0; s < stages; ++s)
                            y = reference[(size_t) ch][(size_t) s].processSample(y);
                        // The check is on the output, not on the memories: with at least one stage
                        // the NaN of block 5 stays in the recursion, so channel 0 is expected to
                        // be 0 for that whole block.
                        expected[ch][(size_t) i] = std::isfinite(y) ? (float) y : 0.0f;
                    }
                float* pointers[2] = {data[0].data(), data[1].data()};
                bank.process(pointers, channels, n, stages);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(data[ch][(size_t) i], expected[ch][(size_t) i])
                            << "block " << block << " channel " << ch << " sample " << i;
                // Without stages no memory took the NaN in, so there is nothing to clear.
                if (block == 5 && stages > 0)
                {
                    // Both sides now hold a NaN in their memories: start afresh.
                    bank.reset();
                    for (auto& filters : reference)
                        for (auto& f : filters)
                            f.reset();
                }
            }
        }
}
