#pragma once

#include "ConsoleScene.h"

#include <bus/editor/PluginEditor.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace rezazu::pictures
{
/** HOME pointed at a private temporary folder for a scope, so that an editor
    built for a picture, a test or a benchmark reads and writes its settings
    and user presets there and never the user's own. Process-wide: one at a
    time. */
class ScopedHome
{
public:
    ScopedHome();
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    const juce::File& folder() const noexcept { return home; }

private:
    juce::File home;
    juce::String previous;
    bool hadPrevious = false;
};

/** Plays `seconds` (at least one block) of a stereo signal through p at
    48 kHz in blocks of 512 samples, starting at playedSeconds and advancing
    it; signal(t, left, right) gives the samples at time t. */
void playSignal(juce::AudioProcessor& p, double seconds, double& playedSeconds,
                const std::function<void(double t, float& left, float& right)>& signal);

/** What a BUS editor picture shows. */
struct BusSceneOptions
{
    int size = 0;          ///< interface size index
    int colourSet = 0;     ///< 0..4
    int meterView = 0;     ///< scoreboard page 0..2
    bool playAudio = true; ///< run a test mix through the processor first
    bool optionsOpen = false;
    bool helpOn = false;
    int helpLanguage = 0;
    ConsoleScene::Folder folder = ConsoleScene::Folder::shared;
};

/** A real BUS processor with its real editor, on a private console and a
    private home folder, with a few seconds of a test mix played through the
    processor and the editor's timer run until the meters have settled. The
    component is the editor's size and shows it. Message thread only. */
class BusEditorScene : public juce::Component
{
public:
    explicit BusEditorScene(const BusSceneOptions& options);
    ~BusEditorScene() override;

    DuzavuRevAudioProcessor& processor() noexcept { return *bus; }
    DuzavuRevAudioProcessorEditor& editor() noexcept { return *view; }

    /** Plays `seconds` of the test mix through the processor (48 kHz, 512). */
    void play(double seconds);

    /** Runs the editor's timer tick n times. */
    void tick(int n);

private:
    ScopedHome home;
    ConsoleScene console;
    std::unique_ptr<DuzavuRevAudioProcessor> bus;
    std::unique_ptr<DuzavuRevAudioProcessorEditor> view;
    double playedSeconds = 0.0;
};
} // namespace rezazu::pictures
