/*
 * Builds a live plugin scene for pictures: a processor and its editor, created while HOME points
 * at a temporary folder. The constructor sets parameters and help state on the processor first,
 * then plays audio, then creates the editor, since the editor is built around a processor that
 * must already exist. Sound reaches the processor in fixed blocks through playSignal, and
 * playedSeconds carries the signal's time from one call to the next. Teardown runs the other way,
 * with the editor going before the processor.
 */
#include "BusEditorScene.h"

#include <cmath>
#include <cstdlib>

namespace rezazu::pictures
{
ScopedHome::ScopedHome()
{
    // The old value is copied before setenv runs, because the pointer from getenv may not survive
    // a change to the environment. The flag keeps a HOME that was set but empty apart from one
    // that was not set at all.
    if (const char* old = std::getenv("HOME"))
    {
        previous = old;
        hadPrevious = true;
    }
    // createTempFile only picks an unused name, so the directory has to be created separately.
    home = juce::File::createTempFile("rezazu-home");
    home.createDirectory();
    ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
}

ScopedHome::~ScopedHome()
{
    if (hadPrevious)
        ::setenv("HOME", previous.toRawUTF8(), 1);
    else
        ::unsetenv("HOME");
    home.deleteRecursively();
}

BusEditorScene::BusEditorScene(const BusSceneOptions& o)
    : console(o.folder)
{
    bus = std::make_unique<DuzavuRevAudioProcessor>();
    bus->setRateAndBufferSizeDetails(48000.0, 512);
    bus->prepareToPlay(48000.0, 512);

    auto set = [this](const char* id, float value)
    {
        // An unknown id is skipped silently. Values are given in the parameter's own units and
        // converted, because setValueNotifyingHost expects 0 to 1.
        if (auto* p = bus->parameters.getParameter(id))
            p->setValueNotifyingHost(p->convertTo0to1(value));
    };
    set("drive", 42.0f);
    set("glue", 35.0f);
    set("meterview", (float) o.meterView);
    bus->followHelp.store(o.helpOn);
    bus->helpLanguage.store(o.helpLanguage);

    if (o.playAudio)
        play(3.5);

    view = std::make_unique<DuzavuRevAudioProcessorEditor>(*bus);
    view->getOptions().onColourSet(o.colourSet);
    view->getOptions().onSize(o.size);
    addAndMakeVisible(*view);
    setSize(view->getWidth(), view->getHeight());

    if (o.playAudio)
    {
        // The meters follow the processor over a few ticks while audio runs.
        for (int i = 0; i < 24; ++i)
        {
            // 0.033 s is 1584 samples, which rounds up to 4 blocks, so each pass really plays
            // about 43 ms before its tick.
            play(0.033);
            tick(1);
        }
    }
    else
        tick(2);

    if (o.optionsOpen)
        view->showDetailsMenu();
    if (o.helpOn)
        view->getFlyingHelp().show(&view->getKnobs()[0]);
}

BusEditorScene::~BusEditorScene()
{
    // The editor holds a reference to the processor, so it must be destroyed first. The members
    // home and console outlive both, and HOME is restored last.
    view = nullptr;
    if (bus != nullptr)
        bus->releaseResources();
    bus = nullptr;
}

void playSignal(juce::AudioProcessor& p, double seconds, double& playedSeconds,
                const std::function<void(double t, float& left, float& right)>& signal)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // Rounds up to whole blocks: 3.5 s is 328.125 blocks, so 329 are played. Zero seconds still
    // plays one.
    const int blocks = std::max(1, (int) std::ceil(seconds * rate / block));
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i)
            signal(playedSeconds + (double) i / rate, buffer.getWritePointer(0)[i], buffer.getWritePointer(1)[i]);
        p.processBlock(buffer, midi);
        // Advances by what was played, not by what was asked for, so the next call continues the
        // waveform without a jump.
        playedSeconds += (double) block / rate;
    }
}

void BusEditorScene::play(double seconds)
{
    playSignal(*bus, seconds, playedSeconds,
               [](double t, float& left, float& right)
               {
                   // A small "mix": a pulsing bass, a kick every half second, a
                   // chord and a little air, wider on the right than on the left.
                   const double beat = std::fmod(t, 0.5);
                   // The decay reaches about 0.00002 by the end of each half second and the sine
                   // restarts at zero, so the kick repeats without a click.
                   const double kick =
                       std::exp(-beat * 22.0) * std::sin(2.0 * juce::MathConstants<double>::pi * 55.0 * beat);
                   const double bass = 0.22 * std::sin(2.0 * juce::MathConstants<double>::pi * 82.4 * t) *
                                       (0.6 + 0.4 * std::sin(2.0 * juce::MathConstants<double>::pi * 2.0 * t));
                   const double chord = 0.07 * (std::sin(2.0 * juce::MathConstants<double>::pi * 261.6 * t) +
                                                std::sin(2.0 * juce::MathConstants<double>::pi * 329.6 * t) +
                                                std::sin(2.0 * juce::MathConstants<double>::pi * 392.0 * t));
                   const double air = 0.03 * std::sin(2.0 * juce::MathConstants<double>::pi * 5100.0 * t + 0.7 * t);
                   // With all parts at their peaks the left stays below 0.87 and the right below
                   // 0.80, so the mix cannot exceed full scale.
                   left = (float) (0.42 * kick + bass + chord + 0.6 * air);
                   right = (float) (0.40 * kick + 0.9 * bass + 0.8 * chord + air);
               });
}

void BusEditorScene::tick(int n)
{
    for (int i = 0; i < n; ++i)
        view->timerCallback();
}
} // namespace rezazu::pictures
