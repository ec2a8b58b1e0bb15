// A PRE's model set: eight characters, NORMAL and HIGH, two channels, at
// host 48 kHz with the embedded model files, as one PRE instance holds them.
// Two ways of holding them:
//   every model kept prepared: PreampModelBank(8, false), every model with
//     history storage of its own (what plain quality sets hold);
//   shared history: PreampModelBank(8), history storage per quality slot,
//     bound to the playing character's models.
// Each instance plays a session per the PRE's neural path: a character, a
// character switch, a quality change crossfaded in real time after its
// 200 ms of parallel running, and an offline quality switch with its replay.
//
// Preparation and memory are measured in a fresh process per repetition
// (fork): the first instance in a process pays for parsing and building the
// models and their idle states; each further instance only clones and takes
// them. Memory is what one more instance adds, resident (pages touched) and
// heap in use, after it has played its session; freed memory is returned to
// the system before each measurement.

#include "ModelResources.h"
#include "host/PreampModelBank.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int characters = 8;

const char* modeName(bool shared)
{
    return shared ? "shared history" : "every model kept prepared";
}

bool prepareInstance(rezazu::PreampModelBank& bank, int block)
{
    bool ok = true;
    for (int c = 0; c < characters; ++c)
    {
        const auto files = rezazu::resources::preCharacterModelFiles()[(std::size_t) c];
        const auto high = rezazu::resources::findModel(files.high);
        const auto normal = rezazu::resources::findModel(files.normal);
        ok = bank.prepareSet(c, rate, block, high.data(), high.size(), normal.data(), normal.size(),
                             std::string(files.normal), false) &&
             ok;
    }
    return ok;
}

struct Step
{
    int character;
    int quality; // 1 NORMAL, 2 HIGH
    double seconds;
    bool offline;
};

/** Character 0 in NORMAL; switch to character 3; HIGH crossfaded in real
    time (200 ms beside, 20 ms fade); offline back to NORMAL (200 ms replay). */
const std::array<Step, 4> session{{{0, 1, 0.15, false}, {3, 1, 0.10, false}, {3, 2, 0.30, false}, {3, 1, 0.05, true}}};

bool playSession(rezazu::PreampModelBank& bank, juce::AudioBuffer<float>& buffer, int block)
{
    bool ok = true;
    long at = 0;
    for (const auto& step : session)
        for (const long end = at + (long) (step.seconds * rate); at < end; at += block)
        {
            const int n = (int) std::min<long>(block, end - at);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample(ch, i, 0.4f * (float) std::sin(0.013 * (double) (at + i) * (1 + ch)));
            ok = bank.process(step.character, buffer, 2, n, step.quality, step.offline) && ok;
        }
    return ok;
}

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return (double) resident * (double) sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

double heapMiB()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/** Runs measure in a forked child (a fresh process as far as the model
    library is concerned) and returns the figures it wrote; NaN when the
    child failed. */
template <typename Measure>
std::array<double, 8> inFreshProcess(Measure measure)
{
    std::array<double, 8> figures{};
    figures.fill(std::nan(""));
    int channel[2];
    if (pipe(channel) != 0)
        return figures;
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        std::array<double, 8> mine{};
        mine.fill(std::nan(""));
        measure(mine);
        const auto written = write(channel[1], mine.data(), sizeof mine);
        _exit(written == (ssize_t) sizeof mine ? 0 : 1);
    }
    close(channel[1]);
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(figures.data());
    while (child > 0 && got < sizeof figures)
    {
        const auto n = read(channel[0], bytes + got, sizeof figures - got);
        if (n <= 0)
            break;
        got += (std::size_t) n;
    }
    close(channel[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    if (got != sizeof figures)
        figures.fill(std::nan(""));
    return figures;
}

/** Preparation of the models of one PRE (all eight characters) at 512
    frames: the first instance in a process, and each further one (the
    average of four). */
void BM_PreModelSetPrepare(benchmark::State& state)
{
    const bool shared = state.range(0) != 0;
    std::array<double, 8> figures{};
    for (auto _ : state)
        figures = inFreshProcess(
            [shared](std::array<double, 8>& out)
            {
                std::vector<std::unique_ptr<rezazu::PreampModelBank>> alive;
                auto start = std::chrono::steady_clock::now();
                alive.push_back(std::make_unique<rezazu::PreampModelBank>(characters, shared));
                const bool ok = prepareInstance(*alive.back(), 512);
                out[0] = millisecondsSince(start);
                start = std::chrono::steady_clock::now();
                for (int i = 0; i < 4; ++i)
                {
                    alive.push_back(std::make_unique<rezazu::PreampModelBank>(characters, shared));
                    prepareInstance(*alive.back(), 512);
                }
                out[1] = millisecondsSince(start) / 4.0;
                // Preparing an instance again (the host changed its block size).
                start = std::chrono::steady_clock::now();
                prepareInstance(*alive.back(), 256);
                out[2] = millisecondsSince(start);
                out[3] = ok ? 1.0 : 0.0;
            });
    if (figures[3] != 1.0)
        state.SkipWithError("a character failed to prepare");
    state.counters["first_ms"] = figures[0];
    state.counters["further_ms"] = figures[1];
    state.counters["again_ms"] = figures[2];
    state.SetLabel(modeName(shared));
}
BENCHMARK(BM_PreModelSetPrepare)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

/** Memory of the models of one PRE at a host block size: what the first
    instance in a process adds (with the process-wide models) and what each
    further one adds (the average of four), each after playing its session. */
void BM_PreModelSetMemory(benchmark::State& state)
{
    const bool shared = state.range(0) != 0;
    const int block = (int) state.range(1);
    std::array<double, 8> figures{};
    for (auto _ : state)
        figures = inFreshProcess(
            [shared, block](std::array<double, 8>& out)
            {
                std::vector<std::unique_ptr<rezazu::PreampModelBank>> alive;
                juce::AudioBuffer<float> buffer(2, block);
                bool ok = true;
                const auto add = [&]
                {
                    alive.push_back(std::make_unique<rezazu::PreampModelBank>(characters, shared));
                    ok = prepareInstance(*alive.back(), block) && ok;
                    ok = playSession(*alive.back(), buffer, block) && ok;
                };
                malloc_trim(0);
                double resident = residentMiB(), heap = heapMiB();
                add();
                malloc_trim(0);
                out[0] = residentMiB() - resident;
                out[1] = heapMiB() - heap;
                resident = residentMiB();
                heap = heapMiB();
                for (int i = 0; i < 4; ++i)
                    add();
                malloc_trim(0);
                out[2] = (residentMiB() - resident) / 4.0;
                out[3] = (heapMiB() - heap) / 4.0;
                out[4] = ok ? 1.0 : 0.0;
            });
    if (figures[4] != 1.0)
        state.SkipWithError("an instance failed to prepare or play");
    state.counters["first_resident_MiB"] = figures[0];
    state.counters["first_heap_MiB"] = figures[1];
    state.counters["further_resident_MiB"] = figures[2];
    state.counters["further_heap_MiB"] = figures[3];
    state.SetLabel(modeName(shared));
}
BENCHMARK(BM_PreModelSetMemory)
    ->Args({0, 512})
    ->Args({1, 128})
    ->Args({1, 512})
    ->Args({1, 4096})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/** Playing: the session per second of stereo audio (both ways hold the same
    models; shared history adds binding at the switch and the restores of
    the models that start). */
void BM_PreModelSetPlay(benchmark::State& state)
{
    const bool shared = state.range(0) != 0;
    constexpr int block = 256;
    rezazu::PreampModelBank bank(characters, shared);
    if (!prepareInstance(bank, block))
        state.SkipWithError("a character failed to prepare");
    juce::AudioBuffer<float> buffer(2, block);
    double seconds = 0.0;
    for (const auto& step : session)
        seconds += step.seconds;
    for (auto _ : state)
    {
        bank.restoreIdleState();
        playSession(bank, buffer, block);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["realtime_x"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(modeName(shared));
}
BENCHMARK(BM_PreModelSetPlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/** The block after a character switch (audio thread): binding the storage to
    the new character and restoring the model that starts, then 256 frames
    of NORMAL; against a block of the same character. */
void BM_PreModelSetSwitchBlock(benchmark::State& state)
{
    const bool switching = state.range(0) != 0;
    constexpr int block = 256;
    rezazu::PreampModelBank bank(characters);
    if (!prepareInstance(bank, block))
        state.SkipWithError("a character failed to prepare");
    juce::AudioBuffer<float> buffer(2, block);
    int character = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample(ch, i, 0.3f * (float) std::sin(0.01 * i * (ch + 1)));
        if (switching)
            character = (character + 1) % characters;
        state.ResumeTiming();
        bank.process(character, buffer, 2, block, 1, false);
    }
    state.SetLabel(switching ? "character switch" : "same character");
}
BENCHMARK(BM_PreModelSetSwitchBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
