#pragma once

#include "BusLayout.h"
#include "ScaledImages.h"
#include "bus/processor/PluginProcessor.h"
#include "bus/processor/PresetManager.h"

#include <ui/ColourSets.h>
#include <ui/EditorScreen.h>
#include <ui/SignatureEmblem.h>
#include <ui/TextInput.h>
#include <ui/console/CompareStrip.h>
#include <ui/help/FlyingHelp.h>
#include <ui/options/Options.h>
#include <ui/presets/SavePresetDialog.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** The editor of the bus plug-in RARUVE VED: the hardware surface in three
    sizes and five colour sets, five knobs, the character and SWEET switches,
    the header switches, two stereo LED meters with peak holds, the
    four-cell scoreboard (level, loudness, image), the console A/B strip, the
    options page with the console selector, the help layer and tour, the
    preset and product menus, and the per-user settings (colour set and
    interface size).

    Built by the processor's createEditor and destroyed by the host when the
    view closes; the processor outlives it. It owns every component it shows
    and holds only a reference to the processor, which it reads through the
    parameter tree, the meter atomics and the console connection.

    Thread contract: message thread only (construction, destruction, the
    33 ms timer, paint and every handler). The audio thread keeps running
    meanwhile; the editor only reads its atomics and sets parameters through
    the host-notifying interface. */
class DuzavuRevAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    class BusLookAndFeel;

    /** Invisible, clickable: sits over the emblem and the title and opens the
        product menu. */
    class ProductMenuButton : public juce::Button
    {
    public:
        explicit ProductMenuButton(const juce::String& name)
            : juce::Button(name)
        {
        }
        ~ProductMenuButton() override;
        void paintButton(juce::Graphics&, bool, bool) override {}
    };

    /** One size's table: the window size and its twenty areas. */
    struct Layout
    {
        int width;
        int height;
        rezazu::bus::layout::Areas areas;
    };

    /** The three size records, by size index. */
    static const std::array<Layout, 3> layouts;

    /** What the window sits on, as the size fit sees it (the kit's rule,
        EditorScreen.h). Tests replace it with fake displays. */
    using Screen = rezazu::ui::EditorScreen;

    explicit DuzavuRevAudioProcessorEditor(DuzavuRevAudioProcessor&);
    ~DuzavuRevAudioProcessorEditor() override;

    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void timerCallback() override;

    // Sizes, layout and the options page (EditorLayout.cpp) -----------------
    /** Chooses the largest size up to `requested` that fits the display and
        gives the window that size; with persist the request is stored. */
    void setInterfaceSize(int requested, bool persist);
    void configureKnob(juce::Slider& knob, const juce::String& name);
    /** Opens the options page when it is closed, closes it when open. */
    void showDetailsMenu();

    // Presets (EditorCallbacks.cpp) ------------------------------------------
    /** The PRESET button's menu: factory and user presets, delete, save. */
    void showPresetMenu();
    /** A fresh save dialog (replacing an earlier one, which saves nothing). */
    void showSavePresetDialog();

    /** The layout nearest to a window size (on equal distance the smaller). */
    static int nearestLayout(int width, int height) noexcept;

    // Painting (EditorPaint.cpp) ---------------------------------------------
    /** The lit segments of one meter column: peak and RMS counts (0..20)
        and the segment that carries the hold (0..19). */
    struct MeterCounts
    {
        int litPeak, litRms, holdIndex;
    };
    static MeterCounts meterCounts(float peak, float rms, float hold) noexcept;

    void drawMeter(juce::Graphics& g, juce::Rectangle<int> r, const std::array<float, 2>& peak,
                   const std::array<float, 2>& rms, const std::array<float, 2>& hold);

    /** The readings the scoreboard shows. */
    struct ScoreboardReadings
    {
        float maxPeakDb, rmsDb, crestDb, correlation;
        float loudnessMomentary, loudnessShortTerm, loudnessIntegrated, gainReductionDb;
        float stereoWidthDb, balanceDb;
        int preLink;
    };
    struct ScoreboardCell
    {
        juce::String label, value;
    };
    /** The four cells of a scoreboard page (clamped to 0..2). */
    static std::array<ScoreboardCell, 4> scoreboardCells(int page, const ScoreboardReadings& readings);

    // Read-outs and seams for tests and tools --------------------------------
    /** Replaces the millisecond clock of the LEVEL MATCH display. */
    void setClock(std::function<double()> clock) { now = std::move(clock); }
    /** Replaces the displays the refit sees. */
    void setScreen(Screen screen) { this->screen = std::move(screen); }

    int getLayoutIndex() const noexcept { return layoutIndex; }
    int getRequestedSize() const noexcept { return requestedSize; }
    juce::Point<int> getAvailableArea() const noexcept { return availableArea; }
    bool isOptionsVisible() const noexcept { return optionsVisible; }
    const std::array<float, 2>& getInputPeakLevels() const noexcept { return inputPeakLevels; }
    const std::array<float, 2>& getInputRmsLevels() const noexcept { return inputRmsLevels; }
    const std::array<float, 2>& getOutputPeakLevels() const noexcept { return outputPeakLevels; }
    const std::array<float, 2>& getOutputRmsLevels() const noexcept { return outputRmsLevels; }
    const std::array<float, 2>& getInputPeakHolds() const noexcept { return inputPeakHolds; }
    const std::array<float, 2>& getOutputPeakHolds() const noexcept { return outputPeakHolds; }
    int getPreLinkShown() const noexcept { return preLinkShown; }
    const rezazu::ColourSets& getColourSets() const noexcept { return colourSets; }
    rezazu::VizeziOptions& getOptions() noexcept { return *options; }
    rezazu::console::CompareStrip& getCompareStrip() noexcept { return *compareStrip; }
    rezazu::FlyingHelp& getFlyingHelp() noexcept { return *flyingHelp; }
    juce::ApplicationProperties& getSettings() noexcept { return settings; }
    std::array<juce::Slider, 5>& getKnobs() noexcept { return knobs; }
    std::array<juce::ToggleButton, 3>& getCharacterButtons() noexcept { return characterButtons; }
    juce::Button& getSweetButton() noexcept { return sweetButton; }
    juce::Button& getPresetButton() noexcept { return presetButton; }
    juce::Button& getAliveButton() noexcept { return aliveButton; }
    juce::Button& getMixLinkButton() noexcept { return mixLinkButton; }
    juce::Button& getOptionsButton() noexcept { return optionsButton; }
    juce::Button& getHelpButton() noexcept { return helpButton; }
    juce::Button& getMeterViewButton() noexcept { return meterViewButton; }
    juce::Button& getScoreboardResetButton() noexcept { return scoreboardResetButton; }
    juce::Button& getLevelMatchButton() noexcept { return levelMatchButton; }
    juce::Button& getProductMenuButton() noexcept { return productMenuButton; }
    rezazu::VizeziSavePresetDialog* getSavePresetDialog() const noexcept { return savePresetDialog.get(); }

private:
    // Construction and services (PluginEditor.cpp)
    void initialiseServices();
    void syncServices();

    // Handlers (EditorCallbacks.cpp)
    void wireOptions();
    void helpStateChanged(bool active);
    void helpLanguageChanged(int language);
    void chooseColourSet(int set);
    void setParameterWithGesture(const juce::String& id, float value);
    void setParameterWithoutGesture(const juce::String& id, float value);
    void hostNotice();
    void syncOptionsPage();
    void cycleMeterView();
    void resetScoreboard();

    // Timer parts (EditorTimer.cpp)
    void refitToDisplay();
    void updateLevelMatch();
    void updateMeters();
    float readParameter(const char* id) const;
    int readQuality(const char* id) const;

    // Painting parts (EditorPaint.cpp)
    void paintScoreboard(juce::Graphics& g, juce::Rectangle<int> area);
    void paintLegends(juce::Graphics& g);
    void paintHeaderAndTitle(juce::Graphics& g);
    void drawStretched(juce::Graphics& g, const juce::Image& image, bool tinted);
    void updatePaintCache(float physicalScale);

    std::int32_t lastGainMatchCompletions = 0;
    double matchResultUntilMs = 0.0;
    bool matchResultSucceeded = false;
    rezazu::ColourSets colourSets;
    DuzavuRevAudioProcessor& busProcessor;
    std::unique_ptr<BusLookAndFeel> busLook;
    std::array<juce::Slider, 5> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 5> knobAttachments;
    std::array<juce::ToggleButton, 3> characterButtons;
    juce::ToggleButton sweetButton{"SWEET"};
    juce::TextButton presetButton{"PRESET"};
    juce::ToggleButton aliveButton{"ALIVE"};
    juce::ToggleButton mixLinkButton{"MIX LINK"};
    juce::ToggleButton optionsButton{"OPTIONS"};
    juce::TextButton helpButton{"HELP"};
    juce::TextButton meterViewButton{"METER VIEW"};
    juce::TextButton scoreboardResetButton;
    juce::ToggleButton levelMatchButton{"LEVEL MATCH"};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> aliveAttachment, mixLinkAttachment,
        levelMatchAttachment, sweetAttachment;
    DuzavuRevPresetManager presetManager;
    ProductMenuButton productMenuButton{"Product information"};
    rezazu::hardware::SignatureEmblem emblem;
    std::array<juce::Image, 3> surfaceImages;
    std::array<juce::Image, 4> meterLedImages; // off, green, amber, red
    std::array<juce::Image, 3> optionsHeaderImages;
    std::unique_ptr<rezazu::VizeziOptions> options;
    std::unique_ptr<rezazu::console::CompareStrip> compareStrip;
    std::unique_ptr<rezazu::FlyingHelp> flyingHelp;
    juce::ApplicationProperties settings;
    bool optionsVisible = false;
    juce::Image optionsBayImage;
    std::int32_t layoutIndex = 1;
    std::int32_t requestedSize = 1;
    juce::Point<int> availableArea{0, 0};
    std::array<float, 2> inputPeakLevels{}, inputRmsLevels{}, outputPeakLevels{}, outputRmsLevels{}, inputPeakHolds{},
        outputPeakHolds{};
    std::int32_t preLinkShown = 0;
    std::unique_ptr<rezazu::VizeziSavePresetDialog> savePresetDialog;
    std::unique_ptr<rezazu::VizeziTextInput> textInput;

    std::function<double()> now;
    Screen screen;

    /** What paint draws the same on every tick, composed once per window size,
        display scale, colour set and page: the surface (with the legends, or
        the options background and title) and the header rail with the title,
        cut to where it has ink. Each tick then blits two images. */
    struct PaintCache
    {
        juce::Image background, header;
        juce::Point<int> headerOrigin;
        int width = 0, height = 0, colourSet = -1;
        float scale = 0.0f;
        bool options = false;
    } paintCache;
    /** The meters' segments in each of their four looks, drawn once per
        meter size and display scale; each tick draws bands of them. */
    struct MeterArt
    {
        juce::Point<int> size;
        float scale = 0.0f;
        std::array<juce::Image, 4> layers;
    } meterArt;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DuzavuRevAudioProcessorEditor)
};
