#pragma once

#include "BusEditorScene.h"
#include "ConsoleScene.h"

#include <pre/editor/PluginEditor.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace rezazu::pictures
{
/** What a PRE editor picture shows. */
struct PreSceneOptions
{
    int size = 0;          ///< interface size index
    int colourSet = 0;     ///< 0..4
    int model = 0;         ///< character 0..7
    bool playAudio = true; ///< run a test signal through the processor first
    bool details = false;  ///< the details page (HEADROOM, TEXTURE, options)
    bool helpOn = false;
    int helpLanguage = 0;
    bool connected = true; ///< the PRE joined to a console with a BUS named "MIX BUS"
    bool alive = true;
    bool lowCut = true;
    ConsoleScene::Folder folder = ConsoleScene::Folder::shared;
};

/** A real PRE processor with its real editor, on a private console (with a
    BUS called "MIX BUS" when connected) and a private home folder, with a
    test signal played through the processor and the editor's timer run
    until the meters and the character display have settled. The component
    is the editor's size and shows it. Message thread only. */
class PreEditorScene : public juce::Component
{
public:
    explicit PreEditorScene(const PreSceneOptions& options);
    ~PreEditorScene() override;

    RozuraZurAudioProcessor& processor() noexcept { return *pre; }
    RozuraZurAudioProcessorEditor& editor() noexcept { return *view; }

    /** Plays `seconds` of the test signal through the processor (48 kHz, 512). */
    void play(double seconds);

    /** Runs the editor's timer tick n times, the clock 33 ms on each. */
    void tick(int n);

private:
    ScopedHome home;
    ConsoleScene console;
    std::unique_ptr<RozuraZurAudioProcessor> pre;
    std::unique_ptr<RozuraZurAudioProcessorEditor> view;
    double playedSeconds = 0.0;
    double clockMs = 100000.0;
};
} // namespace rezazu::pictures
