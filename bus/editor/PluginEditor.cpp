/*
 * Builds the editor, connects its controls to the processor's parameters and takes it down again.
 * The constructor loads the images and stored settings, creates the child components, applies the
 * size, connects the help services and only then starts the timer. Most controls reach their
 * parameter through an attachment, while the character buttons write theirs on a click and are
 * refreshed by the timer. The help state lives in the processor and is pulled from there on each
 * tick. The destructor stops the timer before anything it uses goes away.
 */
#include "PluginEditor.h"

#include "BusLookAndFeel.h"

#include <ImageResources.h>
#include <ui/Palette.h>
#include <ui/ProductMenu.h>
#include <ui/UserSettings.h>
#include <ui/console/Selector.h>
#include <ui/help/HelpServices.h>

namespace
{
using namespace rezazu;

juce::Image image(const char* name)
{
    return resources::findImage(name);
}

struct KnobBinding
{
    const char* name;
    const char* parameter;
};
// Matched to the knobs by index, so the order here decides which knob drives which parameter. The
// second string must be an existing parameter id.
constexpr std::array<KnobBinding, 5> knobBindings{
    {{"BUS DRIVE", "drive"}, {"CONSOLE LOAD", "load"}, {"IRON", "iron"}, {"GLUE", "glue"}, {"OUTPUT", "output"}}};

struct CharacterText
{
    const char* text;
    const char* tooltip;
};
// The position is the value written to the "character" parameter: OPEN is 0, IRON is 1 and PUNCH
// is 2. Reordering the entries would change what saved sessions select.
constexpr std::array<CharacterText, 3> characterTexts{{{"OPEN", "Open: widest headroom and least bus density."},
                                                       {"IRON", "Iron: transformer weight and rounded authority."},
                                                       {"PUNCH", "Punch: faster envelope and firmer rhythmic edge."}}};
} // namespace

DuzavuRevAudioProcessorEditor::ProductMenuButton::~ProductMenuButton() = default;

// The clock is held as a replaceable function returning milliseconds, and updateLevelMatch takes
// its time from it.
DuzavuRevAudioProcessorEditor::DuzavuRevAudioProcessorEditor(DuzavuRevAudioProcessor& p)
    : juce::AudioProcessorEditor(p)
    , busProcessor(p)
    , busLook(std::make_unique<BusLookAndFeel>())
    , presetManager(p.parameters)
    , now([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    screen = Screen::of(*this);

    setLookAndFeel(busLook.get());
    hardware::setMenuColours(*busLook);
    // Promises the framework that paint covers each pixel. The cached background keeps that
    // promise, as it is filled with a solid colour before any art is drawn.
    setOpaque(true);

    optionsHeaderImages = {image("optionsHeadercompact_png"), image("optionsHeaderstudio_png"),
                           image("optionsHeaderlarge_png")};

    flyingHelp = std::make_unique<FlyingHelp>(*this, false);
    addChildComponent(*flyingHelp);

    optionsBayImage = image("optionsBaylarge_png");

    const auto serviceSwitch = image("serviceSwitch_png");
    options = std::make_unique<VizeziOptions>(false, serviceSwitch);
    wireOptions();

    // Becomes null when the editor is deleted, so the strip's callbacks can test it before they
    // touch the editor.
    juce::Component::SafePointer<DuzavuRevAudioProcessorEditor> self(this);
    compareStrip = std::make_unique<console::CompareStrip>(
        p.connection, serviceSwitch,
        [self]
        {
            if (self != nullptr)
                self->setParameterWithGesture("mixlink", 1.0f);
        },
        [self]
        {
            if (self != nullptr)
                self->hostNotice();
        });
    // Gives a panel its own help layer, already set to the language and active state handed in.
    // Both setters get false here, while changes made by the user elsewhere in this code pass
    // true.
    compareStrip->makePanelHelp = [](juce::Component& panel, int language, bool active)
    {
        auto help = std::make_unique<FlyingHelp>(panel, false);
        help->setLanguage(language, false);
        help->setActive(active, false);
        return std::unique_ptr<juce::Component>(std::move(help));
    };
    addAndMakeVisible(*compareStrip);

    addChildComponent(*options);

    options->installSelector(std::make_unique<console::Selector>(p.connection, true,
                                                                 [this](unsigned long long id)
                                                                 {
                                                                     busProcessor.connection.select(id);
                                                                     hostNotice();
                                                                 }));

    setResizable(false, false);

    userSettings::open(settings, "RARUVE VED");
    colourSets.select(userSettings::read(settings, userSettings::colourSetKey, 0, 0, 4));
    // Combo box ids start at 1 because 0 means no selection, so colour set 0 is item 1. Setting it
    // silently avoids treating the stored choice as a new one.
    options->colourSetBox.setSelectedId(colourSets.getCurrent() + 1, juce::dontSendNotification);
    repaint();
    // Only remembered here. The size is applied near the end, once the children that have to be
    // laid out exist.
    layoutIndex = userSettings::read(settings, userSettings::interfaceSizeKey, 1, 0, 2);

    surfaceImages = {image("surfacecompact_png"), image("surfacestudio_png"), image("surfacelarge_png")};
    // Indexed by number in drawMeter, which uses entry 0 for unlit and entry 1 for green segments.
    meterLedImages = {image("meterledoff_png"), image("meterledgreen_png"), image("meterledamber_png"),
                      image("meterledred_png")};
    emblem.setLogo(image("Vurazedazez_LogoEPSRender_png"));

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        configureKnob(knobs[i], knobBindings[i].name);
        addAndMakeVisible(knobs[i]);
        // The attachment takes range and value from the parameter, so it is made after the knob
        // has been configured.
        knobAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
            p.parameters, knobBindings[i].parameter, knobs[i]);
    }

    for (size_t i = 0; i < characterButtons.size(); ++i)
    {
        auto& button = characterButtons[i];
        button.setName("CHARACTER");
        button.setButtonText(characterTexts[i].text);
        button.setTitle(juce::String(characterTexts[i].text) + " character");
        button.setClickingTogglesState(true);
        // The shared group id makes the three buttons exclusive: switching one on switches the
        // others off.
        button.setRadioGroupId(2804);
        button.setTooltip(characterTexts[i].tooltip);
        // One parameter serves three buttons, which a button attachment cannot express, so a click
        // writes the index directly. The index is captured by value because the loop variable is
        // gone by then.
        button.onClick = [this, i] { setParameterWithoutGesture("character", (float) i); };
        addAndMakeVisible(button);
    }

    sweetButton.setName("SWEET");
    sweetButton.setClickingTogglesState(true);
    sweetButton.setTooltip("Subtle UE100-family smile: firmer low weight, cleaner low mids and a more open top, with "
                           "internal loudness trim.");
    // Keeps button and parameter in step both ways, which is why this button has no click handler.
    sweetAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(p.parameters, "sweet", sweetButton);
    addAndMakeVisible(sweetButton);

    presetButton.setName("HEADER PRESET");
    presetButton.setClickingTogglesState(true);
    presetButton.setTooltip("Factory and user presets, Save and Delete.");
    presetButton.onClick = [this] { showPresetMenu(); };
    addAndMakeVisible(presetButton);

    aliveButton.setName("HEADER ALIVE");
    aliveButton.setClickingTogglesState(true);
    aliveButton.setTooltip("Adds bounded program-dependent power breathing and analogue life.");
    aliveAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(p.parameters, "alive", aliveButton);
    addAndMakeVisible(aliveButton);

    mixLinkButton.setName("HEADER MIX LINK");
    mixLinkButton.setClickingTogglesState(true);
    mixLinkButton.setTooltip("Use the shared control-rate energy from linked DADIRO ZIR channels. No audio is shared.");
    mixLinkAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(p.parameters, "mixlink", mixLinkButton);
    addAndMakeVisible(mixLinkButton);

    optionsButton.setName("HEADER OPTIONS");
    optionsButton.setClickingTogglesState(true);
    optionsButton.setTooltip("Window size, colour set, quality, console tone controls and meter reset.");
    optionsButton.onClick = [this] { showDetailsMenu(); };
    addAndMakeVisible(optionsButton);

    helpButton.setName("HEADER HELP");
    // A click does not flip the button itself. It asks the help layer to change, and the button is
    // handed to syncHelpServices along with the processor's help state.
    helpButton.setClickingTogglesState(false);
    helpButton.setTooltip("Enable Flying Help at the control you use.");
    helpButton.onClick = [this] { flyingHelp->setActive(!flyingHelp->isActive(), true); };
    addAndMakeVisible(helpButton);

    meterViewButton.setName("METER VIEW");
    meterViewButton.setTooltip(
        "Cycle the scoreboard through Level, Loudness and Stereo Image. The side meters are stereo L/R: dark cyan "
        "is RMS density, bright cyan is live Peak, and the short amber tip is Peak Hold. Click the large "
        "scoreboard to reset MAX PEAK and LUFS history.");
    meterViewButton.onClick = [this] { cycleMeterView(); };
    addAndMakeVisible(meterViewButton);

    scoreboardResetButton.setName("SCOREBOARD RESET");
    scoreboardResetButton.setTitle("Reset metering");
    scoreboardResetButton.setTooltip("Reset MAX PEAK and the LUFS measurement history.");
    scoreboardResetButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    scoreboardResetButton.onClick = [this] { resetScoreboard(); };
    addAndMakeVisible(scoreboardResetButton);

    levelMatchButton.setName("LEVEL MATCH");
    levelMatchButton.setClickingTogglesState(true);
    levelMatchButton.setTooltip("Measure for 0.8 seconds, write OUTPUT once, then switch off.");
    // The button only sets the parameter. Its text and lamp come from updateLevelMatch, which
    // polls the same parameter and the processor's completion count.
    levelMatchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        p.parameters, "gainmatch", levelMatchButton);
    addAndMakeVisible(levelMatchButton);

    productMenuButton.setTooltip("Version, format, links, PDF manual and support information.");
    productMenuButton.setTitle("Product information");
    productMenuButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    productMenuButton.onClick = [this]
    { VizeziProductMenu::show(*this, productMenuButton, busProcessor, busProcessor.helpLanguage.load()); };
    addAndMakeVisible(productMenuButton);

    // From here on the order matters: the size needs the children, the services need the help
    // layer and the options page, and timerCallback uses the compare strip without a null check.
    setInterfaceSize(layoutIndex, false);
    initialiseServices();
    textInput = std::make_unique<VizeziTextInput>(*this);
    startTimer(33);
}

DuzavuRevAudioProcessorEditor::~DuzavuRevAudioProcessorEditor()
{
    // First, so that no tick can run while the members are being taken apart.
    stopTimer();
    savePresetDialog.reset(); // its modal state ends as cancelled: nothing is saved
    textInput.reset();
    // The editor must let go of the look and feel before busLook is destroyed, as a component may
    // not refer to a deleted one.
    setLookAndFeel(nullptr);
}

// Joins the help layer and the options page. A language picked in the options goes to the help
// layer, whose own callback then reports it to the editor, so both routes end in
// helpLanguageChanged.
void DuzavuRevAudioProcessorEditor::initialiseServices()
{
    flyingHelp->onActiveChanged = [this](bool active) { helpStateChanged(active); };
    flyingHelp->onLanguageChanged = [this](int language) { helpLanguageChanged(language); };
    options->onLanguage = [this](int language) { flyingHelp->setLanguage(language, true); };
    options->onIntroduction = [this]
    {
        // Closes the options page before the tour starts, so that the tour begins on the main
        // panel. The test is needed because the same call also opens the page.
        if (optionsVisible)
            showDetailsMenu();
        flyingHelp->startTour();
    };
    syncServices();
}

// Runs once during construction and then on each tick, so a help state or language changed in the
// processor reaches this editor at the next tick.
void DuzavuRevAudioProcessorEditor::syncServices()
{
    if (flyingHelp == nullptr || options == nullptr)
        return;
    syncHelpServices(*this, *flyingHelp, *options, helpButton, busProcessor.followHelp.load(),
                     busProcessor.helpLanguage.load());
}
