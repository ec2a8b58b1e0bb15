// Construction and destruction of the PRE editor, and the help services.
#include "PluginEditor.h"

#include "PreColours.h"

#include <ImageResources.h>
#include <ui/Palette.h>
#include <ui/ProductMenu.h>
#include <ui/UserSettings.h>
#include <ui/console/Selector.h>
#include <ui/help/HelpServices.h>

namespace
{
using namespace rezazu;

// Resources are looked up by name at run time, so a misspelt name is not caught by the compiler.
// The names carry the file extension as a suffix, for example "meterledoff_png".
juce::Image image(const char* name)
{
    return resources::findImage(name);
}

// One row of the knob table: the component name, the ID of the parameter the knob is bound to and
// its tooltip. The ID must match one in the processor's parameter tree, or the attachment has
// nothing to bind.
struct Control
{
    const char* name;
    const char* parameter;
    const char* tooltip;
};

// The row order is the knob order of the editor's knobs array and of layout::knobs, and the
// constructor pairs them by index. Row 2, HEADROOM, therefore goes to knobs[2]. A row moved here
// alone would put a knob's name and parameter in another knob's place.
constexpr std::array<Control, 4> knobControls{{
    {"INPUT", "input",
     "Main hardware gain: drive the selected preamp from subtle colour into its creative overload zone."},
    {"OUTPUT", "output", "Final output trim. GAIN MATCH can set this once against the unprocessed input."},
    {"HEADROOM", "headroom",
     "Available clean headroom. Lower values reach the model-specific saturation knee earlier; higher values stay "
     "open."},
    {"TEXTURE", "texture", "Depth of the measured H2-H32, low-frequency iron and dynamic memory."},
}};

// In "model" order, index for index with characterCodes and layout::badges. Index 4, for example,
// is the warm console preamp with the code "73", on the first badge of the second row.
constexpr std::array<const char*, 8> characterTooltips{
    "Measured compact 500-series discrete/transformer preamp: open, fast and punchy.",
    "Measured dual-mono transformer pair: subtle iron, depth and magnetic memory.",
    "Measured wide-headroom discrete preamp: large, deep and open.",
    "Measured focused Class-A/transformer preamp: present and controlled-creamy.",
    "Measured classic transformer-coupled console preamp: warm, dense and rounded.",
    "Measured early discrete console preamp: clean and punchy with a hard late edge.",
    "Measured British transformer preamp: polished, solid and subtly authoritative.",
    "Measured 4000-series console preamp: immediate, controlled and rhythmically precise.",
};

constexpr std::array<const char*, 8> characterCodes{"12", "TR", "GR", "P1", "73", "25", "RED", "4K"};

// The index is the value of the "lowcutslope" parameter. Values 1 and 2 are both 12 dB/oct slopes,
// so the third button is labelled by its filter type instead of its steepness.
constexpr std::array<const char*, 3> slopeTexts{"6", "12", "BES"};
constexpr std::array<const char*, 3> slopeTooltips{
    "Select a broad, organic 6 dB/oct low-cut slope.",
    "Select the controlled 12 dB/oct console slope with a restrained resonant shoulder.",
    "Bessel 12 dB/oct: smooth group delay and minimal transient overshoot, calibrated so the selected frequency is "
    "the -3 dB corner.",
};
} // namespace

// Builds in dependency order: look-and-feel, help layer and options page, stored settings,
// controls, images, then layout, handlers and timer. Controls with an attachment take their state
// from the parameter tree. The character and slope buttons have none, so their first state is read
// from the parameters by hand.
RozuraZurAudioProcessorEditor::RozuraZurAudioProcessorEditor(RozuraZurAudioProcessor& p)
    : juce::AudioProcessorEditor(p)
    , preProcessor(p)
    , preLook(std::make_unique<RezazuLookAndFeel>())
    , presetManager(p.parameters) // migrates the user presets of the older folders
    , now([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    screen = Screen::of(*this);

    setLookAndFeel(preLook.get());
    hardware::setMenuColours(*preLook);
    // Tells JUCE not to paint anything behind the editor, so paint must cover the whole area.
    setOpaque(true);

    // Ordered compact, studio, large, like the two surface arrays further down, so that one size
    // index fits all three.
    optionsHeaderImages = {image("optionsHeadercompact_png"), image("optionsHeaderstudio_png"),
                           image("optionsHeaderlarge_png")};

    flyingHelp = std::make_unique<FlyingHelp>(*this, true);
    addChildComponent(*flyingHelp);

    // Created this early because the selector, the colour set box and the stored settings below
    // all need it. Its callbacks capture this, which holds because the editor owns the page.
    options = std::make_unique<VizeziOptions>(true, image("serviceSwitch_png"));
    options->onSize = [this](int size) { sizeChosen(size); };
    options->onColourSet = [this](int set) { colourSetChosen(set); };
    options->onRealtimeQuality = [this](int level) { realtimeQualityChosen(level); };
    options->onBounceQuality = [this](int level) { bounceQualityChosen(level); };
    options->onClose = [this] { closeDetails(); };
    addChildComponent(*options);

    consoleStatus.setName("PRE console status");
    consoleStatus.setJustificationType(juce::Justification::centredRight);
    consoleStatus.setColour(juce::Label::textColourId, pre::colours::cyan);
    // The label's box overlaps the lower end of the OUTPUT knob's box: in the reference space the
    // label starts at y 385 and the knob ends at 187 + 212 = 399. Letting the mouse through keeps
    // that strip of the knob usable.
    consoleStatus.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(consoleStatus);

    auto selector = std::make_unique<console::Selector>(p.connection, !options->isPrePage(),
                                                        [this](unsigned long long id) { consoleChosen(id); });
    // Ownership moves to the options page. The editor keeps no pointer to the selector and hears
    // of a choice through consoleChosen.
    options->installSelector(std::move(selector));

    // Must come before the reads of the colour set here and the interface size below.
    userSettings::open(settings, "DADIRO ZIR");
    colourSets.select(userSettings::read(settings, userSettings::colourSetKey, 0, 0, 4));
    // Combo box ids start at 1 because JUCE keeps 0 for "nothing selected", so set 0 is id 1 and
    // set 4 is id 5. No notification is sent, as restoring a stored set is not a new choice by the
    // user.
    options->colourSetBox.setSelectedId(colourSets.getCurrent() + 1, juce::dontSendNotification);
    repaint();

    setResizable(false, false);
    // The ratio is that of the reference space, so width / 1056 and height / 510 give the same
    // scale and the layout fills the window on both axes.
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio(1056.0 / 510.0);
    // The size has just come from the settings, so it is applied without being stored again.
    setInterfaceSize(userSettings::read(settings, userSettings::interfaceSizeKey, 1, 0, 2), false);

    presetButton.setName("HEADER PRESET");
    presetButton.setTooltip("Factory and user presets, Save and Delete. The selected preset is ticked.");
    presetButton.setClickingTogglesState(true);
    presetButton.onClick = [this] { presetClicked(); };
    addAndMakeVisible(presetButton);

    helpButton.setName("HEADER HELP");
    helpButton.setTooltip("Open contextual help for the visible PRE signal path.");
    // Toggles from the help layer's own state, not from the button's, so the click stays right
    // when help was opened or closed by another route.
    helpButton.onClick = [this] { flyingHelp->setActive(!flyingHelp->isActive(), true); };
    addAndMakeVisible(helpButton);

    optionsButton.setName("HEADER OPTIONS");
    optionsButton.setTooltip("Open secondary tone, quality and interface settings.");
    optionsButton.setClickingTogglesState(true);
    // JUCE flips the toggle state before it calls onClick, so the state read here is already the
    // new one: on means the page has to open.
    optionsButton.onClick = [this]
    {
        if (optionsButton.getToggleState())
            openDetails();
        else
            closeDetails();
    };
    addAndMakeVisible(optionsButton);

    productMenuButton.setTitle("Product information");
    productMenuButton.setButtonText("Product information");
    productMenuButton.setTooltip("Version, format, links, PDF manual and support information.");
    productMenuButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // The language is read at the click, not at construction, so the menu follows a language
    // change made while the editor is open.
    productMenuButton.onClick = [this]
    { VizeziProductMenu::show(*this, productMenuButton, preProcessor, preProcessor.helpLanguage.load()); };
    addAndMakeVisible(productMenuButton);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        configureKnob(knobs[i], knobControls[i].name, knobControls[i].tooltip);
        addAndMakeVisible(knobs[i]);
        // Binding also gives the knob the parameter's range and current value. The attachments are
        // declared after the knobs in the class and so are destroyed first, as JUCE requires of an
        // attachment that refers to its slider.
        knobAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
            p.parameters, knobControls[i].parameter, knobs[i]);
    }

    configureKnob(mixSlider, "MIX", "Secondary parallel blend; 100% is the intended first-in-chain setting.");
    mixSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    mixSlider.setTextBoxStyle(juce::Slider::TextBoxBelow, true, 82, 24);
    mixSlider.setMouseDragSensitivity(160);
    mixSlider.textFromValueFunction = [](double v) { return juce::String(juce::roundToInt(v)); };
    mixSlider.valueFromTextFunction = [](const juce::String& text)
    { return juce::jlimit(0.0, 100.0, text.trimStart().getDoubleValue()); };
    addAndMakeVisible(mixSlider);
    mixAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(p.parameters, "mix", mixSlider);

    for (size_t i = 0; i < characterButtons.size(); ++i)
    {
        auto& badge = characterButtons[i];
        if (badge.getButtonText() != characterCodes[i])
            badge.setButtonText(characterCodes[i]);
        badge.setName("CIRCUIT");
        badge.setClickingTogglesState(true);
        // JUCE switches off the siblings that share a group id. The slope buttons have the same
        // parent, so their id has to differ from this one, or choosing a slope would put out the
        // character badge.
        badge.setRadioGroupId(1205);
        badge.setTooltip(characterTooltips[i]);
        badge.onClick = [this, i] { characterChosen((int) i); };
        addChildComponent(badge);
    }
    const int m = juce::roundToInt(readParameter("model"));
    for (size_t i = 0; i < characterButtons.size(); ++i)
    {
        const int index = (int) i;
        // The end badges also take values beyond the range, so exactly one badge is lit whatever
        // the parameter holds: -1 lights badge 0, 4 lights badge 4 and 9 lights badge 7.
        const bool on = index == 0 ? m < 1 : (index == 7 ? m > 6 : m == index);
        characterButtons[i].setToggleState(on, juce::dontSendNotification);
    }
    // Limited to match the badge lit above, so 9 becomes 7. Old and new model start out equal,
    // which leaves no character change to crossfade when the editor opens.
    shownModel = previousModel = juce::jlimit(0, 7, m);

    lowCutFrequencySlider.setSliderStyle(juce::Slider::LinearHorizontal);
    lowCutFrequencySlider.setTextBoxStyle(juce::Slider::TextBoxBelow, true, 82, 24);
    lowCutFrequencySlider.setName("LOW CUT FREQUENCY");
    lowCutFrequencySlider.setTitle("Low Cut Frequency");
    lowCutFrequencySlider.setTooltip(
        "Continuous 20-400 Hz. Double-click restores INIT: OFF, 50 Hz. Shift-drag for fine adjustment.");
    lowCutFrequencySlider.setMouseDragSensitivity(220);
    // Normal dragging stays as it is. Holding shift swaps to velocity mode, where the sensitivity
    // of 0.25 gives the fine adjustment named in the tooltip.
    lowCutFrequencySlider.setVelocityModeParameters(0.25, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
    lowCutFrequencySlider.valueFromTextFunction = [](const juce::String& text)
    { return juce::jlimit(20.0, 400.0, text.trimStart().getDoubleValue()); };
    addAndMakeVisible(lowCutFrequencySlider);
    lowCutFrequencyAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        p.parameters, "lowcutfreq", lowCutFrequencySlider);
    // Set after the attachment, which installs its own text function and would replace this one.
    // The text box already shows the attachment's text by now, hence the updateText that follows.
    lowCutFrequencySlider.textFromValueFunction = [](double v) { return juce::String(v, 1) + " Hz"; };
    lowCutFrequencySlider.updateText();
    lowCutFrequencySlider.onDragStart = [this] { lowCutGesture = true; };
    lowCutFrequencySlider.onDragEnd = [this] { lowCutGesture = false; };
    // This also fires when the host or a preset moves the parameter, and lowCutGesture lets the
    // handler tell those changes from the user's. Because it is assigned after the attachment, the
    // initial value does not reach lowCutTouched.
    lowCutFrequencySlider.onValueChange = [this] { lowCutTouched(); };
    lowCutFrequencySlider.onInit = [this] { lowCutInit(); };

    lowCutPowerButton.setClickingTogglesState(true);
    lowCutPowerButton.setName("LOW CUT");
    lowCutPowerButton.setTitle("Low Cut Enabled");
    lowCutPowerButton.setTooltip("Enable the continuous musical low cut. Frequency and slope remain stored while OFF.");
    lowCutPowerButton.onClick = [this] { lowCutPowerClicked(); };
    addAndMakeVisible(lowCutPowerButton);

    const int slope = juce::roundToInt(readParameter("lowcutslope"));
    for (size_t j = 0; j < slopeButtons.size(); ++j)
    {
        auto& button = slopeButtons[j];
        button.setButtonText(slopeTexts[j]);
        button.setName("SLOPE");
        button.setClickingTogglesState(true);
        button.setRadioGroupId(612);
        // As with the badges, exactly one button is lit: values below 1 light "6", 1 lights "12"
        // and anything above lights "BES".
        const bool on = j == 0 ? slope < 1 : (j == 1 ? slope == 1 : slope > 1);
        button.setToggleState(on, juce::dontSendNotification);
        button.setTooltip(slopeTooltips[j]);
        button.onClick = [this, j] { slopeChosen((int) j); };
        addAndMakeVisible(button);
    }

    aliveButton.setClickingTogglesState(true);
    aliveButton.setName("HEADER ALIVE");
    aliveButton.setButtonText("ALIVE");
    aliveButton.setTooltip("Each PRE instance reacts dynamically to programme level and transients: tiny supply sag, "
                           "harmonic breathing and model-specific recovery. No pitch wobble or idle noise; the shield "
                           "tint confirms ALIVE is on.");
    addAndMakeVisible(aliveButton);
    aliveAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(p.parameters, "alive", aliveButton);

    mixLinkButton.setClickingTogglesState(true);
    mixLinkButton.setName("HEADER MIX LINK");
    mixLinkButton.setButtonText("MIX LINK");
    mixLinkButton.setTooltip("Share mix load within this console. If not connected, click to choose a console, or "
                             "use CONNECT in BUS.");
    mixLinkButton.onClick = [this] { mixLinkClicked(); };
    addAndMakeVisible(mixLinkButton);

    gainMatchButton.setClickingTogglesState(true);
    gainMatchButton.setName("GAIN MATCH");
    gainMatchButton.setButtonText("GAIN MATCH");
    gainMatchButton.setTooltip("Press once: listen for about 0.7 seconds, write the correction into OUTPUT, then "
                               "switch off automatically. Press again to cancel.");
    addAndMakeVisible(gainMatchButton);
    // The binding works both ways, so the button goes out by itself when the parameter returns to
    // off at the end of a match.
    gainMatchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        p.parameters, "levelmatch", gainMatchButton);

    emblem.setLogo(image("Vurazedazez_LogoEPSRender_png"));
    mainSurfaceImages = {image("surfacemaincompact_png"), image("surfacemainstudio_png"),
                         image("surfacemainlarge_png")};
    detailsSurfaceImages = {image("surfacedetailscompact_png"), image("surfacedetailsstudio_png"),
                            image("surfacedetailslarge_png")};
    meterLedImages = {image("meterledoff_png"), image("meterledgreen_png"), image("meterledamber_png"),
                      image("meterledred_png")};

    // Starting from the current levels lets the first paint show the real state instead of meters
    // that climb from zero. The order is input, output, activity, drive.
    inputPeakDisplay = p.meterLevels[0].load();
    outputPeakDisplay = p.meterLevels[1].load();
    activityDisplay = p.meterLevels[2].load();
    driveDisplay = p.meterLevels[3].load();

    updatePageVisibility();
    // JUCE does not call resized on a component whose bounds stay the same. Emptying them first
    // makes the layout below a real change, so each slider arranges its parts again with its final
    // style and text box.
    for (auto* slider : std::initializer_list<juce::Slider*>{&knobs[0], &knobs[1], &knobs[2], &knobs[3], &mixSlider,
                                                             &lowCutFrequencySlider})
        slider->setBounds(0, 0, 0, 0);
    resized();

    // The help handlers are connected before syncServices, so a change of help state that the sync
    // brings about can reach them.
    wireHandlers();
    syncServices();
    textInput = std::make_unique<VizeziTextInput>(*this);
    // Started last, so the first tick finds every control and handler in place. 33 ms gives about
    // 30 ticks a second.
    startTimer(33);
}

// The timer stops before any member is released, so no tick can meet a missing one. The
// look-and-feel is detached because the component base class outlives the preLook member, and JUCE
// asserts when a look-and-feel is destroyed while still in use.
RozuraZurAudioProcessorEditor::~RozuraZurAudioProcessorEditor()
{
    stopTimer();
    savePresetDialog.reset(); // its modal state ends as cancelled: nothing is saved
    textInput.reset();
    setLookAndFeel(nullptr);
}

void RozuraZurAudioProcessorEditor::wireHandlers()
{
    flyingHelp->onActiveChanged = [this](bool active) { helpStateChanged(active); };
    flyingHelp->onLanguageChanged = [this](int language) { helpLanguageChanged(language); };
    // A language picked on the options page goes to the help layer and not straight to
    // helpLanguageChanged, so both ways of choosing a language pass through the same object.
    options->onLanguage = [this](int language) { flyingHelp->setLanguage(language, true); };
    options->onIntroduction = [this] { startIntroduction(); };
}

void RozuraZurAudioProcessorEditor::syncServices()
{
    // The help state lives in the processor, which outlives the editor, so a reopened editor picks
    // up the same state and language.
    syncHelpServices(*this, *flyingHelp, *options, helpButton, preProcessor.followHelp.load(),
                     preProcessor.helpLanguage.load());
}
