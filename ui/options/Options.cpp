/*
 * Builds, lays out and paints the options page for a PRE or a BUS. The constructor creates the
 * controls and forwards user choices as indices through callbacks; the page stores no settings
 * itself. The owner adds the tone knobs with setToneControls and a selector with installSelector,
 * then calls sync to light the buttons that match the real state. Positions are kept in unscaled
 * reference units, which resized applies to the controls and paint to the labels, so both must use
 * the same scale.
 */
#include "Options.h"

#include "../Fonts.h"
#include "../Palette.h"

namespace rezazu
{
namespace
{
using Ref = juce::Rectangle<int>;

// The position is the value: index 2 is what the callbacks report for HIGH and what sync compares,
// so reordering the texts changes their meaning.
const std::array<const char*, 3> qualityTexts{"ECO", "NORMAL", "HIGH"};
const std::array<const char*, 3> breatheTexts{"OFF", "SOFT", "DEEP"};

const juce::Colour comboFill{0xff07131du};
const juce::Colour toneTextBoxFill{0xff09151eu};
const juce::Colour toneTextBoxOutline{0xff36505cu};
const juce::Colour grooveShadow{0xff020609u};
// The alpha 0x99 is 153 of 255, or 60%, so the page shows through the light edge.
const juce::Colour grooveLight{0x9953606au};

/** One tone control: title, parameter, suffix and tooltip. */
struct ToneControl
{
    // Serves as both name and title of the knob, and so must contain a help key word: "SWEET
    // AMOUNT" is found through SWEET.
    const char* title;
    // Must equal a parameter ID in the value tree state; without a match the knob appears but is
    // attached to nothing.
    const char* parameter;
    const char* suffix;
    const char* tooltip;
};

// In set-up order; the knobs stand PRE ALIVE, PRE DRIVE, BUS ALIVE, SWEET.
const std::array<ToneControl, 4> toneControls{{
    {"PRE DRIVE", "predrive", " dB",
     "Drive connected PRE circuits with inverse output trim. 0 dB is neutral. Double-click resets."},
    {"PRE ALIVE", "aliveamount", " %",
     "ALIVE strength for all connected PREs in this console. Local PRE ALIVE switches must be ON. 100% is the "
     "original sound; above 100% adds stronger supply response and stereo variation. Independent of BUS ALIVE. "
     "Double-click: 150%."},
    {"BUS ALIVE", "busaliveamount", " %",
     "ALIVE strength for this BUS only. Its ALIVE switch must be ON and GLUE above zero. Independent of PRE ALIVE. "
     "100% is the original response. Double-click: 100%."},
    {"SWEET AMOUNT", "sweetamount", " %",
     "SWEET EQ strength: 0% neutral, 100% original, 200% double the filter gains in dB. Enable SWEET on the main "
     "page. Double-click: 100%."},
}};

/** A label of the BUS page: text, box (x, y, width; 24 high), heading. */
struct BusLabel
{
    const char* text;
    int x, y, width;
    bool heading;
};

// The knob labels are centred on their knobs: PRE ALIVE has its middle at 55 + 130 / 2 = 120, its
// knob in referenceBounds at 62 + 116 / 2 = 120. Move both together.
const BusLabel busLabels[] = {
    {"CONNECTED PREs", 62, 149, 246, true}, {"BUS CHARACTER", 348, 149, 248, true},
    {"AUDIO QUALITY", 642, 149, 344, true}, {"PRE ALIVE", 55, 183, 130, false},
    {"PRE DRIVE", 187, 183, 130, false},    {"BUS ALIVE", 341, 183, 130, false},
    {"SWEET AMOUNT", 470, 183, 136, false}, {"CONSOLE", 62, 327, 246, false},
    {"BREATHE", 348, 323, 248, false},      {"REALTIME", 642, 177, 344, false},
    {"BOUNCE", 642, 254, 344, false},       {"WINDOW SIZE", 642, 377, 344, true},
    {"METERS", 62, 430, 116, false},
};

/** The engraved grooves of the BUS page: from (x1, y1) to (x2, y2). */
const juce::Line<float> busGrooves[] = {
    {326.0f, 153.0f, 326.0f, 393.0f},
    {620.0f, 153.0f, 620.0f, 464.0f},
    {62.0f, 405.0f, 596.0f, 405.0f},
    {642.0f, 354.0f, 986.0f, 354.0f},
};

// The box is in reference units, since paint has already set the scale. Text too long for it ends
// in an ellipsis.
void drawLabel(juce::Graphics& g, const char* text, Ref box, float height, bool bold, juce::Colour colour,
               juce::Justification justification)
{
    g.setColour(colour);
    g.setFont(ui::font(ui::TextRole::body, height, bold));
    g.drawText(text, box, justification, true);
}
} // namespace

// Index order is the value passed to onSize and compared in sync. The three sizes share one aspect
// ratio, which a layout scaled by width alone relies on.
const std::array<const char*, 3> VizeziOptions::sizeTexts{"S: 1056 x 510", "X: 1408 x 680", "XL: 1760 x 850"};

VizeziOptions::PreferenceLook::PreferenceLook()
{
    ui::useKitTypefaces(*this);
}

// Ignores the pressed state and the button area, so the box looks the same while held down.
void VizeziOptions::PreferenceLook::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                                 juce::ComboBox&)
{
    const float w = (float) width, h = (float) height;
    g.setColour(comboFill);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 4.0f);
    g.setColour(hardware::copper);
    // A stroke lies centred on its path; the half-pixel inset keeps the 1-pixel outline inside the
    // component instead of clipping its outer half.
    g.drawRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f, 1.0f);

    juce::Path arrow;
    // For a box 140 by 24 the corners are (125, 10), (133, 10) and (129, 15). The arrow keeps its
    // size when the box grows.
    arrow.addTriangle(w - 15.0f, h / 2.0f - 2.0f, w - 7.0f, h / 2.0f - 2.0f, w - 11.0f, h / 2.0f + 3.0f);
    g.setColour(hardware::cyan);
    g.fillPath(arrow);
}

juce::Font VizeziOptions::PreferenceLook::getComboBoxFont(juce::ComboBox& box)
{
    // Tied to the height resized gives the box: 24 yields 14, and 32 yields about 18.7.
    return ui::font(ui::TextRole::body, (float) box.getHeight() * 14.0f / 24.0f, false);
}

VizeziOptions::VizeziOptions(bool isPrePage, const juce::Image& serviceSwitch)
    : isPre(isPrePage)
{
    // Clicks between the controls fall through to whatever lies behind the page, while the
    // controls still receive theirs.
    setInterceptsMouseClicks(false, true);

    colourSetBox.setName("Colour set");
    colourSetBox.setTitle("Colour set");
    // Item ids start at 1 because a ComboBox uses 0 for "nothing selected".
    int id = 1;
    for (const auto* item : {"Original", "Copper", "Bronze", "Champagne", "Silver"})
        colourSetBox.addItem(item, id++);
    colourSetBox.setTooltip(
        "Choose a metal colour set. This is a visual preference; sound and signal colours stay unchanged.");
    colourSetBox.setColour(juce::ComboBox::backgroundColourId, comboFill);
    colourSetBox.setColour(juce::ComboBox::textColourId, hardware::ivory);
    colourSetBox.setColour(juce::ComboBox::outlineColourId, hardware::copper);

    helpLanguageBox.setName("Help language");
    helpLanguageBox.setTitle("Help language");
    id = 1;
    for (const auto* item : {"EN", "DE", "FR", "ES"})
        helpLanguageBox.addItem(item, id++);
    helpLanguageBox.setColour(juce::ComboBox::textColourId, hardware::ivory);

    for (auto* box : {&colourSetBox, &helpLanguageBox})
    {
        box->setLookAndFeel(&optionsLook);
        // Only a starting value: sync does not touch these two boxes. syncHelpServices later sets
        // the language box.
        box->setSelectedId(1, juce::dontSendNotification);
        addAndMakeVisible(*box);
    }
    colourSetBox.onChange = [this]
    {
        // Id 0 is dropped; Bronze has id 3 and is reported as 2.
        if (const int selected = colourSetBox.getSelectedId(); selected > 0 && onColourSet)
            onColourSet(selected - 1);
    };
    helpLanguageBox.onChange = [this]
    {
        // syncHelpServices changes this box without notification, so mirrored state does not come
        // back through here as a user choice.
        if (const int selected = helpLanguageBox.getSelectedId(); selected > 0 && onLanguage)
            onLanguage(selected - 1);
    };

    // The image is captured by reference, which holds because setUp is called only inside the
    // constructor.
    auto setUp = [this, &serviceSwitch](VizeziServiceButton& button, const juce::String& title,
                                        const juce::String& text, const juce::String& tooltip,
                                        std::function<void()> click)
    {
        button.switchImage = serviceSwitch;
        button.setTitle(title);
        button.setButtonText(text);
        button.setTooltip(tooltip);
        // A click does not light the button; sync does, once the owner's state has changed.
        button.setClickingTogglesState(false);
        button.onClick = std::move(click);
        addAndMakeVisible(button);
    };

    setUp(introButton, "Short introduction", "INTRO", {},
          [this]
          {
              // Tested at click time, so the owner may assign the callback after construction.
              if (onIntroduction)
                  onIntroduction();
          });
    for (int i = 0; i < 3; ++i)
    {
        const juce::String sizeText = sizeTexts[(size_t) i];
        setUp(sizeButtons[(size_t) i], "Window size " + sizeText, juce::StringArray{"S", "X", "XL"}[i],
              sizeText + ". Audio quality stays unchanged.",
              [this, i]
              {
                  if (onSize)
                      onSize(i);
              });
    }
    setUp(resetButton, "Reset peak and loudness meters", "RESET", "Clear peak holds and integrated loudness.",
          [this]
          {
              if (onResetMeters)
                  onResetMeters();
          });
    // The button still exists in a PRE, but is hidden and gets no bounds from referenceBounds.
    resetButton.setVisible(!isPre);
    setUp(closeButton, "CLOSE", "CLOSE", {},
          [this]
          {
              if (onClose)
                  onClose();
          });
    for (int i = 0; i < 3; ++i)
    {
        const juce::String text = qualityTexts[(size_t) i];
        // The face says only ECO, NORMAL or HIGH in both rows; the title tells the rows apart and
        // carries the word findTopic needs.
        setUp(realtimeButtons[(size_t) i], "Realtime " + text, text, "Quality during playback and realtime bounce.",
              [this, i]
              {
                  if (onRealtimeQuality)
                      onRealtimeQuality(i);
              });
        setUp(bounceButtons[(size_t) i], "Bounce " + text, text, "Quality when the host reports offline rendering.",
              [this, i]
              {
                  if (onBounceQuality)
                      onBounceQuality(i);
              });
    }
    // In a PRE these buttons never become children, so they are neither shown nor laid out.
    if (!isPre)
        for (int i = 0; i < 3; ++i)
        {
            const juce::String text = breatheTexts[(size_t) i];
            setUp(breatheButtons[(size_t) i], "Breathe " + text, text,
                  "Optional mix breathing through the existing saturation. SOFT is restrained; DEEP is stronger. "
                  "Independent of ALIVE.",
                  [this, i]
                  {
                      if (onBreathe)
                          onBreathe(i);
                  });
        }
}

VizeziOptions::~VizeziOptions()
{
    // A component does not own its look, so both boxes must let go of optionsLook before it is
    // destroyed.
    colourSetBox.setLookAndFeel(nullptr);
    helpLanguageBox.setLookAndFeel(nullptr);
}

void VizeziOptions::setUpToneSlider(juce::Slider& slider, size_t index, juce::AudioProcessorValueTreeState& state)
{
    const auto& control = toneControls[index];
    slider.setName(control.title);
    slider.setTitle(control.title);
    slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    // Angles run clockwise from the top: 225 to 495 degrees is a 270-degree sweep with the gap at
    // the bottom and the middle value pointing straight up.
    slider.setRotaryParameters(juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, true, 100, 22);
    slider.setTextValueSuffix(control.suffix);
    // getDefaultValue is normalised to 0..1, so it is converted to the knob's own units. Alt-click
    // resets as well.
    if (auto* parameter = state.getParameter(control.parameter))
        slider.setDoubleClickReturnValue(true, parameter->convertFrom0to1(parameter->getDefaultValue()),
                                         juce::ModifierKeys::altModifier);
    slider.setVelocityModeParameters(0.25, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
    // A drag of 220 pixels covers the full range.
    slider.setMouseDragSensitivity(220);
    slider.setColour(juce::Slider::textBoxTextColourId, hardware::ivory);
    slider.setColour(juce::Slider::textBoxBackgroundColourId, toneTextBoxFill);
    slider.setColour(juce::Slider::textBoxOutlineColourId, toneTextBoxOutline);
    slider.setTooltip(control.tooltip);
    addAndMakeVisible(slider);

    auto& attachment = toneAttachments[index];
    // The old attachment must go first. Plain assignment would build the new one while the old
    // still listened to the same slider.
    attachment.reset();
    if (state.getParameter(control.parameter) != nullptr)
        attachment =
            std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(state, control.parameter, slider);
}

// The attachments keep using state, so it must outlive them.
void VizeziOptions::setToneControls(juce::AudioProcessorValueTreeState& state)
{
    // Must follow the order of toneControls: entry 1 pairs preAliveSlider with "aliveamount".
    juce::Slider* sliders[] = {&preDriveSlider, &preAliveSlider, &busAliveSlider, &sweetAmountSlider};
    for (size_t i = 0; i < 4; ++i)
        setUpToneSlider(*sliders[i], i, state);
    // The knobs have just become children, and resized places children only.
    resized();
}

// Takes ownership of the box and replaces an earlier one; passing null removes it.
void VizeziOptions::installSelector(std::unique_ptr<juce::ComboBox> newSelector, std::function<void()> syncSelector)
{
    if (selector != nullptr)
        removeChildComponent(selector.get());
    selector = std::move(newSelector);
    // Without a box the callback is dropped, so it cannot outlast the box it was made for.
    selectorSync = selector != nullptr ? std::move(syncSelector) : nullptr;
    if (selector != nullptr)
        addAndMakeVisible(*selector);
    resized();
}

void VizeziOptions::sync(int size, int realtimeQuality, int bounceQuality, int breathe)
{
    if (selector != nullptr && selectorSync)
        selectorSync();
    for (size_t i = 0; i < 3; ++i)
    {
        const int index = (int) i;
        // A value outside 0..2 leaves the whole row dark.
        breatheButtons[i].setToggleState(index == breathe, juce::dontSendNotification);
        sizeButtons[i].setToggleState(index == size, juce::dontSendNotification);
        realtimeButtons[i].setToggleState(index == realtimeQuality, juce::dontSendNotification);
        bounceButtons[i].setToggleState(index == bounceQuality, juce::dontSendNotification);
    }
}

// Identifies a control by its address. An empty result means "no place on this page", and resized
// then leaves the control alone.
juce::Rectangle<int> VizeziOptions::referenceBounds(const juce::Component& c) const
{
    if (&c == &helpLanguageBox)
        return {510, 476, 70, 24};
    if (&c == &introButton)
        return {62, 472, 110, 30};
    if (&c == &colourSetBox)
        return {270, 476, 140, 24};
    if (&c == &closeButton)
        return {858, 99, 110, 44};

    // On the BUS page the last quality button starts at 642 + 2 * 118 = 878 and ends at 986, flush
    // with the groove above WINDOW SIZE.
    for (int i = 0; i < 3; ++i)
    {
        const auto n = (size_t) i;
        if (isPre)
        {
            if (&c == &sizeButtons[n])
                return {347 + 126 * i, 414, 110, 44};
            if (&c == &realtimeButtons[n])
                return {356 + 117 * i, 205, 110, 51};
            if (&c == &bounceButtons[n])
                return {356 + 117 * i, 282, 110, 51};
        }
        else
        {
            if (&c == &breatheButtons[n])
                return {348 + 84 * i, 351, 80, 44};
            if (&c == &realtimeButtons[n])
                return {642 + 118 * i, 205, 108, 44};
            if (&c == &bounceButtons[n])
                return {642 + 118 * i, 282, 108, 44};
            if (&c == &sizeButtons[n])
                return {642 + 118 * i, 411, 108, 44};
        }
    }

    if (selector != nullptr && &c == selector.get())
        return isPre ? Ref{348, 341, 361, 36} : Ref{62, 355, 246, 36};
    // The controls below exist on the BUS page only.
    if (isPre)
        return {};
    if (&c == &resetButton)
        return {194, 420, 110, 44};
    if (&c == &preAliveSlider)
        return {62, 210, 116, 105};
    if (&c == &preDriveSlider)
        return {194, 210, 116, 105};
    if (&c == &busAliveSlider)
        return {348, 210, 116, 105};
    if (&c == &sweetAmountSlider)
        return {480, 210, 116, 105};
    return {};
}

void VizeziOptions::resized()
{
    // Width alone sets the scale, here and in paint.
    const float s = (float) getWidth() / referenceWidth;
    // At a scale of 1.5 the INTRO box {62, 472, 110, 30} becomes {93, 708, 165, 45}.
    auto scaled = [s](Ref r)
    {
        return Ref{juce::roundToInt((float) r.getX() * s), juce::roundToInt((float) r.getY() * s),
                   juce::roundToInt((float) r.getWidth() * s), juce::roundToInt((float) r.getHeight() * s)};
    };
    for (auto* child : getChildren())
        if (const auto r = referenceBounds(*child); !r.isEmpty())
            child->setBounds(scaled(r));

    // setBounds does not scale a slider's text box, so it is sized here from the 100 by 22 of
    // setUpToneSlider, and only when the size changed.
    const int boxWidth = juce::roundToInt(100.0f * s), boxHeight = juce::roundToInt(22.0f * s);
    for (auto* slider : {&preDriveSlider, &preAliveSlider, &busAliveSlider, &sweetAmountSlider})
        if (slider->getTextBoxWidth() != boxWidth || slider->getTextBoxHeight() != boxHeight)
            slider->setTextBoxStyle(juce::Slider::TextBoxBelow, true, boxWidth, boxHeight);
}

void VizeziOptions::paint(juce::Graphics& g)
{
    // From here on coordinates are the reference units of referenceBounds. The transform does not
    // affect child components, which resized has already scaled.
    g.addTransform(juce::AffineTransform::scale((float) getWidth() / referenceWidth));
    const auto left = juce::Justification::centredLeft;
    drawLabel(g, "LANGUAGE", {426, 476, 80, 24}, 14.0f, false, hardware::ivory, left);
    drawLabel(g, "COLOUR SET", {178, 476, 88, 24}, 14.0f, false, hardware::ivory, left);

    const auto centred = juce::Justification::centred;
    if (isPre)
    {
        drawLabel(g, "AUDIO QUALITY", {356, 153, 344, 24}, 16.0f, false, hardware::ivory, centred);
        drawLabel(g, "REALTIME", {356, 181, 344, 22}, 16.0f, false, hardware::ivory, centred);
        drawLabel(g, "BOUNCE", {356, 258, 344, 22}, 16.0f, false, hardware::ivory, centred);
        drawLabel(g, "WINDOW SIZE", {347, 384, 362, 21}, 16.0f, false, hardware::ivory, centred);
        return;
    }

    // A dark line with a thinner light one shifted by (1, 1) reads as an engraved groove: the one
    // at x 326 gets its light edge at 327.
    for (const auto& groove : busGrooves)
    {
        g.setColour(grooveShadow);
        g.drawLine(groove, 2.0f);
        g.setColour(grooveLight);
        g.drawLine(
            {groove.getStart() + juce::Point<float>(1.0f, 1.0f), groove.getEnd() + juce::Point<float>(1.0f, 1.0f)},
            0.8f);
    }
    for (const auto& label : busLabels)
        drawLabel(g, label.text, {label.x, label.y, label.width, 24}, label.heading ? 16.0f : 15.0f, label.heading,
                  label.heading ? hardware::cyan : hardware::ivory, centred);
}
} // namespace rezazu
