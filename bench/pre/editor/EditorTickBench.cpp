// One tick of the PRE editor's 33 ms timer with the repaints it asks for, at
// the three interface sizes, idle and with audio (meters moving on every
// tick). The tick repaints only the regions that changed; the host's window
// then paints those regions, drawn here as one clip region as a window does.
// "ms_per_s" is the message thread's time per second of an open editor (the
// tick runs about 30 times a second). BM_WholeRepaint paints the whole editor
// per tick for comparison. The editor is a real one on a real processor, in
// a private home and console folder.
#include <PreEditorScene.h>

#include <benchmark/benchmark.h>

namespace
{
const juce::ScopedJuceInitialiser_GUI& juceRunning()
{
    static const juce::ScopedJuceInitialiser_GUI gui;
    return gui;
}

void perSecond(benchmark::State& state, const RozuraZurAudioProcessorEditor& editor)
{
    // Seconds per tick x ticks per second x 1000: milliseconds of the message
    // thread per second of an open editor.
    const double ticksPerSecond = 1000.0 / 33.0;
    state.counters["ms_per_s"] = benchmark::Counter((double) state.iterations() / (ticksPerSecond * 1000.0),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(editor.getWidth()) + " x " + std::to_string(editor.getHeight()));
}

void tick(benchmark::State& state, bool audio, bool whole)
{
    juceRunning();
    rezazu::pictures::PreSceneOptions options;
    options.size = (int) state.range(0);
    options.playAudio = audio;
    rezazu::pictures::PreEditorScene scene(options);
    auto& editor = scene.editor();
    auto& levels = scene.processor().meterLevels;
    juce::Image canvas(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    float level = 0.2f;
    for (auto _ : state)
    {
        if (audio)
        {
            // The audio thread's readings change between ticks.
            level = level > 0.9f ? 0.2f : level * 1.07f;
            for (auto& meter : levels)
                meter.store(level);
        }
        scene.tick(1);
        juce::Graphics g(canvas);
        if (!whole)
        {
            juce::RectangleList<int> region;
            for (const auto& r : editor.getLastRepaints())
                region.add(r);
            g.reduceClipRegion(region);
        }
        editor.paintEntireComponent(g, true);
    }
    perSecond(state, editor);
}

void BM_TickIdle(benchmark::State& state)
{
    tick(state, false, false);
}

void BM_TickWithAudio(benchmark::State& state)
{
    tick(state, true, false);
}

void BM_WholeRepaint(benchmark::State& state)
{
    tick(state, true, true);
}

BENCHMARK(BM_TickIdle)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickWithAudio)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRepaint)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
} // namespace
