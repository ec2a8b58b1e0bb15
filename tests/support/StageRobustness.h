#pragma once

// What the stage robustness tables of both processors share: the hostile
// inputs, building a stereo buffer from a signal, running a stage over a
// buffer in fixed blocks, in blocks of odd sizes and on one channel, and
// naming parameterised cases.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace rezazu::test
{
struct SignalCase
{
    const char* name;
    std::function<float(int, int)> sample; // (channel, index)
};

inline const std::vector<SignalCase>& hostileSignals()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    static const std::vector<SignalCase> all = {
        {"NaN", [](int, int) { return nan; }},
        {"+Inf", [](int, int) { return inf; }},
        {"-Inf", [](int, int) { return -inf; }},
        {"+1e6", [](int, int) { return 1e6f; }},
        {"-1e6", [](int, int) { return -1e6f; }},
        {"alternating 1e6", [](int, int i) { return i % 2 == 0 ? 1e6f : -1e6f; }},
        {"DC 1", [](int, int) { return 1.0f; }},
        {"DC -8", [](int, int) { return -8.0f; }},
        {"full-scale noise",
         [](int ch, int i)
         {
             std::mt19937 rng((unsigned) (i * 2 + ch));
             return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
         }},
        {"noise at 8",
         [](int ch, int i)
         {
             std::mt19937 rng((unsigned) (i * 2 + ch + 99));
             return std::uniform_real_distribution<float>(-8.0f, 8.0f)(rng);
         }},
        {"sine with NaN and Inf sprinkled",
         [](int ch, int i)
         {
             if (i % 17 == 3)
                 return nan;
             if (i % 29 == ch)
                 return i % 2 == 0 ? inf : -inf;
             return 0.9f * (float) std::sin(0.03 * i);
         }},
        {"denormals", [](int, int i) { return i % 2 == 0 ? 1e-40f : -1e-40f; }},
    };
    return all;
}

/** Finite samples at the ends of the float range, alternating in sign: the
    input that overflows a filter's memory unless the stage limits it first. */
inline SignalCase largestFloatSignal()
{
    return {"largest float", [](int ch, int i)
            {
                constexpr float huge = std::numeric_limits<float>::max();
                return (i + ch) % 3 == 0 ? huge : -huge;
            }};
}

/** The hostile signals and the largest floats. */
inline std::vector<SignalCase> hostileSignalsWithLargestFloats()
{
    auto all = hostileSignals();
    all.push_back(largestFloatSignal());
    return all;
}

/** n samples of a signal on two channels. */
inline juce::AudioBuffer<float> makeSignal(const SignalCase& s, int n)
{
    juce::AudioBuffer<float> b(2, n);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample(ch, i, s.sample(ch, i));
    return b;
}

/** Runs stage.process(block, step) over the buffer in blocks of blockSize,
    counting steps on. */
template <typename Stage>
void runInBlocks(Stage& stage, juce::AudioBuffer<float>& b, int& step, int blockSize)
{
    juce::dsp::AudioBlock<float> all(b);
    for (int pos = 0; pos < b.getNumSamples(); pos += blockSize, ++step)
        stage.process(all.getSubBlock((size_t) pos, (size_t) std::min(blockSize, b.getNumSamples() - pos)), step);
}

/** Runs the buffer in blocks of every size up to blockSize (every third one
    full), as hosts cut them. */
template <typename Stage>
void runInOddBlocks(Stage& stage, juce::AudioBuffer<float>& b, int& step, int blockSize)
{
    juce::dsp::AudioBlock<float> all(b);
    for (int pos = 0, k = 0; pos < b.getNumSamples(); ++k, ++step)
    {
        const int len = std::min(k % 3 == 0 ? blockSize : 1 + (k * 37) % blockSize, b.getNumSamples() - pos);
        stage.process(all.getSubBlock((size_t) pos, (size_t) len), step);
        pos += len;
    }
}

/** Runs the first channel of the buffer alone, in blocks of blockSize. */
template <typename Stage>
void runFirstChannel(Stage& stage, juce::AudioBuffer<float>& b, int blockSize)
{
    auto left = juce::dsp::AudioBlock<float>(b).getSingleChannelBlock(0);
    const int n = b.getNumSamples();
    for (int pos = 0, step = 0; pos < n; pos += blockSize, ++step)
        stage.process(left.getSubBlock((size_t) pos, (size_t) std::min(blockSize, n - pos)), step);
}

/** A case name as a test name: letters and digits, the rest as '_'. */
inline std::string testName(std::string name)
{
    for (auto& c : name)
        if (!std::isalnum((unsigned char) c))
            c = '_';
    return name;
}
} // namespace rezazu::test
