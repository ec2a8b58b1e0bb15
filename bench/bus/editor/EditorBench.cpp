// One tick of the BUS editor's 33 ms timer and the repaint of the whole
// editor that it asks for, at the three interface sizes, with a mix playing
// (meters, scoreboard and emblem change on every tick). The editor repaints
// about 30 times a second: "ms per s" is the message thread's time per second
// of an open editor. The editor is a real one on a real processor, in a
// private home and console folder.
#include <BusEditorScene.h>

#include <benchmark/benchmark.h>

namespace
{
const juce::ScopedJuceInitialiser_GUI& juceRunning()
{
    static const juce::ScopedJuceInitialiser_GUI gui;
    return gui;
}

void tickAndRepaint(benchmark::State& state, bool colourSet)
{
    juceRunning();
    rezazu::pictures::BusSceneOptions options;
    options.size = (int) state.range(0);
    options.colourSet = colourSet ? 3 : 0;
    rezazu::pictures::BusEditorScene scene(options);
    auto& editor = scene.editor();
    juce::Image canvas(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    auto& p = scene.processor();
    float level = 0.2f;
    for (auto _ : state)
    {
        // The audio thread's readings change between ticks.
        level = level > 0.9f ? 0.2f : level * 1.07f;
        for (auto* meter : {&p.inputPeakLeft, &p.inputPeakRight, &p.outputPeakLeft, &p.outputPeakRight})
            meter->store(level);
        editor.timerCallback();
        juce::Graphics g(canvas);
        editor.paintEntireComponent(g, true);
    }
    // Seconds per tick x ticks per second x 1000: milliseconds of the message
    // thread per second of an open editor.
    const double ticksPerSecond = 1000.0 / 33.0;
    state.counters["ms_per_s"] = benchmark::Counter((double) state.iterations() / (ticksPerSecond * 1000.0),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(juce::String(editor.getWidth()).toStdString() + " x " + std::to_string(editor.getHeight()));
}

void BM_TickAndRepaint(benchmark::State& state)
{
    tickAndRepaint(state, false);
}

void BM_TickAndRepaintColourSet(benchmark::State& state)
{
    tickAndRepaint(state, true);
}

void BM_TickOnly(benchmark::State& state)
{
    juceRunning();
    rezazu::pictures::BusSceneOptions options;
    options.size = (int) state.range(0);
    rezazu::pictures::BusEditorScene scene(options);
    for (auto _ : state)
        scene.editor().timerCallback();
}

void BM_PaintOnly(benchmark::State& state)
{
    juceRunning();
    rezazu::pictures::BusSceneOptions options;
    options.size = (int) state.range(0);
    rezazu::pictures::BusEditorScene scene(options);
    auto& editor = scene.editor();
    juce::Image canvas(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g(canvas);
        editor.paintEntireComponent(g, true);
    }
}

BENCHMARK(BM_TickOnly)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintOnly)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickAndRepaint)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickAndRepaintColourSet)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
} // namespace
