#pragma once

#include "InitSlider.h"
#include "ProductMenuButton.h"
#include "RezazuLookAndFeel.h"
#include "pre/processor/PluginProcessor.h"
#include "pre/processor/PresetManager.h"

#include <console/SharedRegion.h>
#include <ui/ColourSets.h>
#include <ui/EditorScreen.h>
#include <ui/SignatureEmblem.h>
#include <ui/TextInput.h>
#include <ui/help/FlyingHelp.h>
#include <ui/options/Options.h>
#include <ui/presets/SavePresetDialog.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** The editor of the preamp plug-in DADIRO ZIR: the hardware surface in three
    sizes and five colour sets with two pages sharing one header. The main
    page: INPUT and OUTPUT, the eight circuit character badges over the
    dot-matrix character display, the low cut (power, frequency, slopes), GAIN
    MATCH, MIX, the two LED meters and the console status line. The details
    page: HEADROOM and TEXTURE over the options page with the console
    selector. Header: ALIVE, PRESET, MIX LINK, OPTIONS, HELP, the breathing
    emblem and the product menu; the help layer and tour over everything.

    Built by the processor's createEditor and destroyed by the host when the
    view closes; the processor outlives it. It owns every component it shows
    and holds only a reference to the processor (parameter tree, console
    connection, meter atomics, help state).

    Thread contract: message thread only (construction, destruction, the
    33 ms timer, paint and every handler). The audio thread keeps running
    meanwhile; the editor reads its atomics and sets parameters through the
    host-notifying interface. The timer repaints only the regions that
    changed: the lower control strip, the meters, and the logo and the
    character display when they move. */
class RozuraZurAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    using RezazuLookAndFeel = rezazu::pre::RezazuLookAndFeel;
    using ProductMenuButton = rezazu::pre::ProductMenuButton;

    /** What the window sits on, as the size fit sees it (the kit's rule,
        EditorScreen.h). Tests replace it with fake displays. */
    using Screen = rezazu::ui::EditorScreen;

    /** The character names the display spells, in "model" order. */
    static const std::array<const char*, 8> characterNames;
    /** The legacy low-cut choices' frequencies (index 0..12). */
    static const std::array<float, 13> legacyLowCutHz;

    explicit RozuraZurAudioProcessorEditor(RozuraZurAudioProcessor&);
    ~RozuraZurAudioProcessorEditor() override;

    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void timerCallback() override;

    // Sizes, pages and knobs (EditorSizes.cpp) ---------------------------------
    void setInterfaceSize(int size, bool persist);
    void updatePageVisibility();
    void configureKnob(juce::Slider& slider, const juce::String& name, const juce::String& tooltip);

    // Timer pieces (EditorTimer.cpp) ---------------------------------------------
    void syncServices();
    /** The console status text for the connection's state now, and for what
        the process's console folder choice found (a shared folder refused:
        said in place of the invitation to connect, or, when there is no
        console at all for that reason, in place of everything else). */
    static juce::String consoleStatusText(rezazu::console::Connection& connection,
                                          const rezazu::region::FolderStatus& folder);
    static juce::String consoleStatusText(rezazu::console::Connection& connection);
    /** What changed in a tick, region by region. */
    struct TickChanges
    {
        bool inputMeter = false, outputMeter = false, logo = false, display = false;
    };
    /** The regions (editor pixels) a tick repaints for its changes, for the
        editor's size. */
    std::vector<juce::Rectangle<int>> tickRegions(const TickChanges& changes) const;

    // Painting (EditorPaint.cpp) -------------------------------------------------
    /** LEDs lit out of 22 for a linear level. */
    static int litLeds(float level) noexcept;
    /** The name intensities (old, new) of the display at a crossfade progress. */
    static std::pair<float, float> crossfadeIntensities(float transition) noexcept;

    // Seams and read-outs for tests and tools ------------------------------------
    void setClock(std::function<double()> clock) { now = std::move(clock); }
    void setScreen(Screen s) { screen = std::move(s); }

    int getShownSize() const noexcept { return shownSize; }
    int getRequestedSize() const noexcept { return requestedSize; }
    juce::Point<int> getAvailableArea() const noexcept { return availableArea; }
    bool isDetailsShown() const noexcept { return detailsShown; }
    int getShownModel() const noexcept { return shownModel; }
    int getPreviousModel() const noexcept { return previousModel; }
    float getModelTransition() const noexcept { return modelTransition; }
    std::array<float, 4> getMeterDisplays() const noexcept
    {
        return {inputPeakDisplay, outputPeakDisplay, activityDisplay, driveDisplay};
    }
    const rezazu::ColourSets& getColourSets() const noexcept { return colourSets; }
    rezazu::hardware::SignatureEmblem& getEmblem() noexcept { return emblem; }
    rezazu::VizeziOptions& getOptions() noexcept { return *options; }
    rezazu::FlyingHelp& getFlyingHelp() noexcept { return *flyingHelp; }
    juce::ApplicationProperties& getSettings() noexcept { return settings; }
    std::array<rezazu::PageKnob, 4>& getKnobs() noexcept { return knobs; }
    juce::Slider& getMixSlider() noexcept { return mixSlider; }
    std::array<juce::ToggleButton, 8>& getCharacterButtons() noexcept { return characterButtons; }
    std::array<juce::ToggleButton, 3>& getSlopeButtons() noexcept { return slopeButtons; }
    juce::ToggleButton& getLowCutPowerButton() noexcept { return lowCutPowerButton; }
    rezazu::InitSlider& getLowCutFrequencySlider() noexcept { return lowCutFrequencySlider; }
    juce::ToggleButton& getAliveButton() noexcept { return aliveButton; }
    juce::ToggleButton& getMixLinkButton() noexcept { return mixLinkButton; }
    juce::ToggleButton& getGainMatchButton() noexcept { return gainMatchButton; }
    juce::TextButton& getPresetButton() noexcept { return presetButton; }
    juce::TextButton& getHelpButton() noexcept { return helpButton; }
    juce::ToggleButton& getOptionsButton() noexcept { return optionsButton; }
    ProductMenuButton& getProductMenuButton() noexcept { return productMenuButton; }
    juce::Label& getConsoleStatus() noexcept { return consoleStatus; }
    RezazuLookAndFeel& getLook() noexcept { return *preLook; }
    rezazu::VizeziSavePresetDialog* getSavePresetDialog() const noexcept { return savePresetDialog.get(); }
    /** The regions the last tick repainted. */
    const std::vector<juce::Rectangle<int>>& getLastRepaints() const noexcept { return lastRepaints; }

    // Handlers (EditorCallbacks.cpp), public so that tests drive them as the
    // controls do -------------------------------------------------------------------
    void helpStateChanged(bool active);
    void helpLanguageChanged(int language);
    void startIntroduction();
    void openDetails();
    void closeDetails();
    void sizeChosen(int size);
    void colourSetChosen(int set);
    void realtimeQualityChosen(int level);
    void bounceQualityChosen(int level);
    void consoleChosen(unsigned long long id);
    void mixLinkClicked();
    void characterChosen(int index);
    void lowCutPowerClicked();
    void lowCutTouched();
    void lowCutInit();
    void slopeChosen(int index);
    void presetClicked();
    void showSavePresetDialog();

private:
    void wireHandlers();
    void setWithGesture(const juce::String& id, float value);
    float readParameter(const char* id) const;
    int realtimeChoice() const;
    int bounceChoice() const;
    void syncOptionsPage();
    void notifyHost();

    // Timer steps.
    void updateGainMatch(double t);
    void updateConsoleStatus();
    bool updateCharacter(double t);
    void updateLowCut();
    void updateMixLink();
    bool updateMetersAndEmblem();

    // Painting steps.
    void updateBackground(float physicalScale);
    void drawLedMeter(juce::Graphics& g, size_t meter, juce::Rectangle<float> area, float level);
    void drawCharacterDisplay(juce::Graphics& g);

    std::int32_t lastLevelMatchCompletions = 0;
    double matchResultUntilMs = 0.0;
    bool matchResultSucceeded = false;
    rezazu::ColourSets colourSets;
    RozuraZurAudioProcessor& preProcessor;
    std::unique_ptr<RezazuLookAndFeel> preLook;
    std::array<rezazu::PageKnob, 4> knobs; // INPUT, OUTPUT, HEADROOM, TEXTURE
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 4> knobAttachments;
    juce::Slider mixSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> mixAttachment;
    juce::ToggleButton aliveButton{"ALIVE"};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> aliveAttachment;
    juce::ToggleButton mixLinkButton{"MIX LINK"};
    juce::ToggleButton gainMatchButton{"MATCH"};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> gainMatchAttachment;
    std::array<juce::ToggleButton, 8> characterButtons;
    juce::ToggleButton lowCutPowerButton{"OFF"};
    rezazu::InitSlider lowCutFrequencySlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> lowCutFrequencyAttachment;
    std::array<juce::ToggleButton, 3> slopeButtons;
    RozuraZurPresetManager presetManager;
    juce::TextButton presetButton{"PRESET"};
    juce::TextButton helpButton{"HELP"};
    juce::ToggleButton optionsButton{"OPTIONS"};
    ProductMenuButton productMenuButton{"Product information"};
    rezazu::hardware::SignatureEmblem emblem;
    std::array<juce::Image, 3> mainSurfaceImages;
    std::array<juce::Image, 3> detailsSurfaceImages;
    std::array<juce::Image, 4> meterLedImages; // off, green, amber, red
    std::array<juce::Image, 3> optionsHeaderImages;
    std::unique_ptr<rezazu::VizeziOptions> options;
    juce::Label consoleStatus;
    std::unique_ptr<rezazu::FlyingHelp> flyingHelp;
    juce::ApplicationProperties settings;
    bool detailsShown = false;
    std::int32_t shownSize = 1;
    std::int32_t requestedSize = 1;
    juce::Point<int> availableArea{0, 0};
    float inputPeakDisplay = 0.0f, outputPeakDisplay = 0.0f, activityDisplay = 0.0f, driveDisplay = 0.0f;
    std::int32_t shownModel = -1, previousModel = -1;
    double modelChangeStartMs = 0.0;
    float modelTransition = 1.0f;
    std::unique_ptr<rezazu::VizeziSavePresetDialog> savePresetDialog;
    std::unique_ptr<rezazu::VizeziTextInput> textInput;

    std::function<double()> now;
    Screen screen;
    /** The lit overlay the emblem was last drawn with: when ALIVE changes the
        logo is repainted once, so the tint follows the switch. */
    bool emblemLitShown = false;
    /** The LEDs each meter showed at the last tick (-1 before the first). */
    std::array<int, 2> litShown{-1, -1};
    /** Set between the low-cut slider's drag start and end (mouse drag or
        wheel): the touch handler acts only on the user's own gestures. */
    bool lowCutGesture = false;
    std::vector<juce::Rectangle<int>> lastRepaints;

    /** What paint draws the same on every tick, composed once per size,
        display scale, colour set and page: the surface, the header artwork,
        the title and (main page) the legends and the display's unlit grid. */
    struct Background
    {
        juce::Image image;
        int width = 0, height = 0, colourSet = -1;
        float scale = 0.0f;
        bool details = false;
    } background;
    /** A meter's LEDs composed once per size and display scale, all unlit
        and all lit, from a whole device pixel: a paint blits two bands. */
    struct MeterArt
    {
        juce::Rectangle<float> area;
        float scale = 0.0f, physical = 0.0f;
        juce::Point<int> origin; ///< device pixels
        juce::Image unlit, lit;
    };
    std::array<MeterArt, 2> meterArt;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RozuraZurAudioProcessorEditor)
};
