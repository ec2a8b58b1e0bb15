/*
 * Sets up a real processor and its editor as a component ready for a snapshot. The constructor
 * does all the work in order: console and connection, parameters, a first second of sound, the
 * editor, then sound and timer ticks in turn, and last the details page or help. Time for the
 * editor comes from clockMs, which tick moves by hand.
 */
#include "PreEditorScene.h"

#include <cmath>

namespace rezazu::pictures
{
PreEditorScene::PreEditorScene(const PreSceneOptions& o)
    : console(o.folder)
{
    constexpr std::uint64_t consoleId = 0x5eedc0de2bb5ull;
    if (o.connected)
        console.bus("MIX BUS", consoleId);

    pre = std::make_unique<RozuraZurAudioProcessor>();
    pre->setRateAndBufferSizeDetails(48000.0, 512);
    pre->prepareToPlay(48000.0, 512);
    if (o.connected)
        pre->connection.select(consoleId);

    auto set = [this](const char* id, float value)
    {
        // Values are given in the parameter's own units and converted to the 0 to 1 range the host
        // call expects. An unknown id is skipped silently.
        if (auto* p = pre->parameters.getParameter(id))
            p->setValueNotifyingHost(p->convertTo0to1(value));
    };
    set("model", (float) o.model);
    set("input", 9.0f);
    set("alive", o.alive ? 1.0f : 0.0f);
    set("lowcutenabled", o.lowCut ? 1.0f : 0.0f);
    set("lowcutfreq", 80.0f);
    set("mix", 100.0f);
    pre->followHelp.store(o.helpOn);
    pre->helpLanguage.store(o.helpLanguage);

    if (o.playAudio)
        play(1.0);

    view = std::make_unique<RozuraZurAudioProcessorEditor>(*pre);
    view->setClock([this] { return clockMs; });
    view->getOptions().onColourSet(o.colourSet);
    view->getOptions().onSize(o.size);
    addAndMakeVisible(*view);
    setSize(view->getWidth(), view->getHeight());

    // Sound and clock advance together, 20 steps of 33 ms or 0.66 s, so the meters are fed while
    // the editor updates.
    if (o.playAudio)
        for (int i = 0; i < 20; ++i)
        {
            play(0.033);
            tick(1);
        }
    tick(16); // the display's crossfade settles

    if (o.details)
        view->openDetails();
    if (o.helpOn)
        view->getFlyingHelp().show(&view->getKnobs()[o.details ? 2 : 0]);
}

PreEditorScene::~PreEditorScene()
{
    // The editor refers to the processor, so it must be destroyed first.
    view = nullptr;
    if (pre != nullptr)
        pre->releaseResources();
    pre = nullptr;
}

void PreEditorScene::play(double seconds)
{
    playSignal(*pre, seconds, playedSeconds,
               [](double t, float& left, float& right)
               {
                   // A vocal-like line: a sung note with vibrato and harmonics,
                   // phrased in syllables.
                   const double pi2 = 2.0 * juce::MathConstants<double>::pi;
                   const double f = 196.0 * (1.0 + 0.006 * std::sin(pi2 * 5.5 * t));
                   // Swings between 0.10 and 1.00, so the level dips without falling silent.
                   const double syllable = 0.55 + 0.45 * std::sin(pi2 * 2.2 * t);
                   const double voice = std::sin(pi2 * f * t) + 0.5 * std::sin(pi2 * 2.0 * f * t) +
                                        0.25 * std::sin(pi2 * 3.0 * f * t) + 0.12 * std::sin(pi2 * 5.0 * f * t);
                   const float v = (float) (0.22 * syllable * voice);
                   left = v;
                   right = 0.96f * v;
               });
}

void PreEditorScene::tick(int n)
{
    for (int i = 0; i < n; ++i)
    {
        clockMs += 33.0;
        view->timerCallback();
    }
}
} // namespace rezazu::pictures
