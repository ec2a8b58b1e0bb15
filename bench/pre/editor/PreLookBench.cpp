// What the PRE look costs: building it once per editor (decoding through the
// shared image cache, keying the knob ring, the grain) and painting the
// controls it draws most, the eight badges in both forms and the knobs.
#include <pre/editor/CircuitBadgeShapes.h>
#include <pre/editor/RezazuLookAndFeel.h>

#include <benchmark/benchmark.h>

namespace
{
using rezazu::pre::RezazuLookAndFeel;
constexpr float pi = juce::MathConstants<float>::pi;

const juce::ScopedJuceInitialiser_GUI& juceRunning()
{
    static const juce::ScopedJuceInitialiser_GUI gui;
    return gui;
}

RezazuLookAndFeel::ArtworkSource none()
{
    return [](const juce::String&) { return juce::Image(); };
}

void BM_BuildLook(benchmark::State& state)
{
    juceRunning();
    {
        const RezazuLookAndFeel warm;
    } // the image cache holds the decoded artwork, as for a second editor
    for (auto _ : state)
    {
        const RezazuLookAndFeel look;
        benchmark::DoNotOptimize(look.getKnobRing());
    }
}

/** The eight badges of the compact editor, one of them selected. */
void paintBadges(benchmark::State& state, const RezazuLookAndFeel& look)
{
    juce::Image canvas(juce::Image::ARGB, 8 * 78, 64, true);
    for (auto _ : state)
    {
        juce::Graphics g(canvas);
        for (int i = 0; i < 8; ++i)
            look.drawCircuitCharacterBadge(g, rezazu::pre::badges::codes[(size_t) i],
                                           {(float) i * 78.0f + 2.0f, 2.0f, 74.0f, 60.0f}, i == 4, false, false);
    }
    state.counters["badges/s"] = benchmark::Counter(8.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}

void BM_EightBadgesArtwork(benchmark::State& state)
{
    juceRunning();
    const RezazuLookAndFeel look;
    paintBadges(state, look);
}

void BM_EightBadgesVector(benchmark::State& state)
{
    juceRunning();
    const RezazuLookAndFeel look(none());
    paintBadges(state, look);
}

void paintKnob(benchmark::State& state, RezazuLookAndFeel& look, const juce::String& name)
{
    juce::Component editor;
    editor.setSize(1056, 510);
    juce::Slider knob(name);
    knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    editor.addAndMakeVisible(knob);
    knob.setBounds(46, 187, 161, 212);
    juce::Image canvas(juce::Image::ARGB, 161, 161, true);
    float proportion = 0.0f;
    for (auto _ : state)
    {
        juce::Graphics g(canvas);
        look.drawRotarySlider(g, 0, 0, 161, 161, proportion, 1.25f * pi, 2.75f * pi, knob);
        proportion = std::fmod(proportion + 0.013f, 1.0f);
    }
    editor.removeAllChildren();
}

void BM_PhotographedKnob(benchmark::State& state)
{
    juceRunning();
    RezazuLookAndFeel look;
    paintKnob(state, look, "INPUT");
}

void BM_VectorKnob(benchmark::State& state)
{
    juceRunning();
    RezazuLookAndFeel look;
    paintKnob(state, look, "DRIVE");
}

BENCHMARK(BM_BuildLook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightBadgesArtwork)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EightBadgesVector)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhotographedKnob)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorKnob)->Unit(benchmark::kMicrosecond);
} // namespace
