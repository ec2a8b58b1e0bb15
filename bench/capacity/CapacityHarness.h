#pragma once

// How many instances of a processor one process can run in real time: N
// instances share two audio threads pinned to two cores, every thread runs
// one host block for each of its instances once per block period, and each
// round is due by the end of its period. The capacity is the largest N whose
// 99th-percentile round time stays under a fraction (70 %) of the period.
//
// The harness knows nothing of a particular plug-in: a kind is a name, a
// function that makes one counted instance with its parameters set, and the
// instances that run beside them at every N without being counted (e.g. K
// PREs in NORMAL beside one BUS in HIGH: the kind's make is the PRE, its
// beside list the BUS).

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rezazu::bench
{
/** Makes one instance: constructed, parameters set, not prepared. */
using MakeProcessor = std::function<std::unique_ptr<juce::AudioProcessor>()>;

struct CapacityKind
{
    std::string name;
    MakeProcessor make;                     // one of the N instances counted
    std::vector<MakeProcessor> beside = {}; // run at every N, not counted
    int step = 2;                           // N = step, 2 step, 3 step, ...
};

struct CapacitySettings
{
    double rate = 48000.0;
    int block = 256;
    double limit = 0.7;     // of the period
    double seconds = 1.5;   // measured per step
    double warmUp = 0.25;   // run before measuring
    int maxInstances = 128; // counted instances
    int cpus[2] = {-1, -1}; // -1: the process's first two allowed cores
};

/** One N: round times as fractions of the period, both threads pooled. */
struct CapacityStep
{
    int instances = 0;               // counted (the kind's beside instances run too)
    double p50Wall = 0, p99Wall = 0; // wall-clock round time
    double p99Cpu = 0;               // the thread's CPU time per round
    double cpuMsPerSecond = 0;       // CPU per instance (counted or beside) per second of audio
    int missed = 0;                  // rounds that ended after their deadline
};

struct CapacityResult
{
    int byWall = 0; // the capacity: largest N with p99 wall round time under the limit
    int byCpu = 0;  // the same by CPU time (unaffected by other programs' load)
    std::vector<CapacityStep> steps;
};

/** Tries N = step, 2 step, ... until both measures fail (or maxInstances);
    the instances of one step stay prepared for the next. */
CapacityResult measureCapacity(const CapacityKind& kind, const CapacitySettings& settings);

/** One step: N instances (and the kind's beside instances) for
    settings.seconds. */
CapacityStep runInstances(const CapacityKind& kind, const CapacitySettings& settings, int instances);

/** Makes a processor of type P and sets parameters (ID, plain value) through
    its parameter tree `parameters`. */
template <class P>
std::unique_ptr<juce::AudioProcessor> makeWith(std::initializer_list<std::pair<const char*, float>> values)
{
    auto p = std::make_unique<P>();
    for (const auto& [id, value] : values)
        if (auto* parameter = p->parameters.getParameter(id))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    return p;
}
} // namespace rezazu::bench
