#pragma once

// What the PRE processor's benchmarks share: a programme signal, parameter
// setting, a host-style block loop, the process's resident memory and a main
// with a private console-region folder.

#include "pre/processor/PluginProcessor.h"
#include "support/PrivateRegionFolder.h"

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <fstream>
#include <unistd.h>

namespace rezazu::bench
{
inline constexpr double preRate = 48000.0;

/** Stereo programme: a low and a high tone with harmonics and a slow swell,
    peaks about -12 dBFS. */
inline juce::AudioBuffer<float> preProgramme(int numSamples)
{
    juce::AudioBuffer<float> b(2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / preRate;
            const double swell = 0.7 + 0.3 * std::sin(6.283185307 * 0.7 * t);
            b.setSample(ch, i,
                        (float) (swell * (0.12 * std::sin(6.283185307 * (110.0 + 3 * ch) * t) +
                                          0.06 * std::sin(6.283185307 * 1870.0 * t + ch) +
                                          0.03 * std::sin(6.283185307 * 5300.0 * t))));
        }
    return b;
}

inline void setPreParameter(RozuraZurAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

/** 0 ECO, 1 NORMAL, 2 HIGH, in real time. */
inline void setPreQuality(RozuraZurAudioProcessor& p, int quality)
{
    setPreParameter(p, "eco", quality == 0 ? 1.0f : 0.0f);
    setPreParameter(p, "realtimeQuality", quality == 2 ? 1.0f : 0.0f);
}

/** Runs input through p in host blocks of `block` samples (the last one
    shorter), as a host does. */
inline void runBlocks(juce::AudioProcessor& p, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& buffer,
                      int block)
{
    juce::MidiBuffer midi;
    for (int pos = 0; pos < input.getNumSamples(); pos += block)
    {
        const int n = juce::jmin(block, input.getNumSamples() - pos);
        buffer.setSize(2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, input, ch, pos, n);
        p.processBlock(buffer, midi);
    }
}

/** The process's resident memory in KiB. */
inline long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
/** The benchmark program's main: the framework initialised, console regions
    in a private temporary folder, the registered benchmarks run. */
inline int runPreBenchmarks(int argc, char** argv, const char* regionsName)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const PrivateRegionFolder regions(regionsName);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace rezazu::bench
