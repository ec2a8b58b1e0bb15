// Sizes, the fit to the display, control placement and the options page toggle.
#include "BusLookAndFeel.h"
#include "PluginEditor.h"

#include <ui/EditorGeometry.h>
#include <ui/Palette.h>
#include <ui/UserSettings.h>

#include <cmath>
#include <limits>

const std::array<DuzavuRevAudioProcessorEditor::Layout, 3> DuzavuRevAudioProcessorEditor::layouts{{
    {rezazu::vizeziEditorSizes[0].width, rezazu::vizeziEditorSizes[0].height, rezazu::bus::layout::areas[0]},
    {rezazu::vizeziEditorSizes[1].width, rezazu::vizeziEditorSizes[1].height, rezazu::bus::layout::areas[1]},
    {rezazu::vizeziEditorSizes[2].width, rezazu::vizeziEditorSizes[2].height, rezazu::bus::layout::areas[2]},
}};

// Compares width and height differences added together. The strict comparison keeps the lower
// index on a tie.
int DuzavuRevAudioProcessorEditor::nearestLayout(int width, int height) noexcept
{
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < (int) layouts.size(); ++i)
    {
        const auto& l = layouts[(size_t) i];
        const int d = std::abs(width - l.width) + std::abs(height - l.height);
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Separates the size asked for from the size that fits the display. Only the fitted one reaches
// the bounds, and a change of size there leads into resized().
void DuzavuRevAudioProcessorEditor::setInterfaceSize(int requested, bool persist)
{
    requestedSize = rezazu::clampSizeIndex(requested);
    availableArea = screen.availableArea();
    layoutIndex = rezazu::ui::fittingEditorSize(requestedSize, availableArea);
    const auto& layout = layouts[(size_t) layoutIndex];
    const auto before = getBounds();
    setBounds(getX(), getY(), layout.width, layout.height);
    if (getBounds() != before)
        rezazu::ui::keepOwnWindowOnDisplay(*this, screen);

    // Saves the wish and not the fitted size, so a small display doesn't overwrite the user's
    // choice of a larger one.
    if (persist)
        rezazu::userSettings::write(settings, rezazu::userSettings::interfaceSizeKey, requestedSize);
}

void DuzavuRevAudioProcessorEditor::resized()
{
    // The null checks let resized() run before these children have been created.
    if (compareStrip != nullptr)
        compareStrip->setBounds(getLocalBounds());
    if (options != nullptr)
        options->setBounds(getLocalBounds());

    // Taken from the real bounds, so a size set from outside setInterfaceSize() also gets the
    // nearest table.
    layoutIndex = nearestLayout(getWidth(), getHeight());
    const auto& areas = layouts[(size_t) layoutIndex].areas;
    const auto& rail = rezazu::hardware::mixHeaderRailLayout(getWidth());
    aliveButton.setBounds(rail.areas[2]);
    presetButton.setBounds(rail.areas[3]);
    mixLinkButton.setBounds(rail.areas[4]);
    optionsButton.setBounds(rail.areas[5]);
    helpButton.setBounds(rail.areas[6]);

    const float s = (float) getWidth() / 1056.0f;
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto r = areas[rezazu::bus::layout::busDriveKnob + i];
        // The component reaches below its picture to hold the value box, so the picture's height
        // is passed on separately. At a width of 1056, CONSOLE LOAD starts at 190 and ends at 319:
        // 129 high, with 106 for the picture.
        knobs[i].getProperties().set(BusLookAndFeel::knobHeightProperty, r.getHeight());
        const float b =
            (i == 0 || i == 4) ? rezazu::bus::layout::largeKnobBottom : rezazu::bus::layout::smallKnobBottom;
        const int bottom = juce::roundToInt(b * s);
        knobs[i].setBounds(r.getX(), std::min(r.getY(), bottom), r.getWidth(), std::max(0, bottom - r.getY()));
        knobs[i].resized(); // the look reads the new knob height even when the bounds stayed
    }

    using namespace rezazu::bus::layout;
    for (size_t i = 0; i < characterButtons.size(); ++i)
        characterButtons[i].setBounds(areas[openButton + i]);
    // The Area:: prefix is needed here, as the editor's member of the same name hides the
    // enumerator.
    sweetButton.setBounds(areas[Area::sweetButton]);
    meterViewButton.setBounds(areas[Area::meterViewButton]);
    levelMatchButton.setBounds(areas[Area::levelMatchButton]);
    scoreboardResetButton.setBounds(areas[Area::scoreboard]);

    // An empty rail area is left out, and two filled ones are joined into a single click area,
    // widened below by 8 pixels at each side and 6 at top and bottom.
    auto product = rail.areas[0].isEmpty()   ? rail.areas[1]
                   : rail.areas[1].isEmpty() ? rail.areas[0]
                                             : rail.areas[0].getUnion(rail.areas[1]);
    productMenuButton.setBounds(product.getX() - 8, product.getY() - 6, std::max(0, product.getWidth() + 16),
                                std::max(0, product.getHeight() + 12));
}

// The name is set first because the look picks the value colour, knob size and centre from it, and
// later calls here can rebuild the text box. It has to match the look's names exactly.
void DuzavuRevAudioProcessorEditor::configureKnob(juce::Slider& knob, const juce::String& name)
{
    knob.setName(name);
    knob.setTitle(name);
    knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    // Runs from 225 to 495 degrees, a sweep of 270 with the middle pointing straight up, and stops
    // at both ends.
    knob.setRotaryParameters(juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    knob.setColour(juce::Slider::textBoxTextColourId,
                   name == "IRON" ? rezazu::hardware::amber : rezazu::hardware::ivory);
    knob.setColour(juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    knob.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    knob.setTextValueSuffix(name == "OUTPUT" ? " dB" : " %");
    knob.setTextBoxStyle(juce::Slider::TextBoxBelow, true, 116, 30);
    // A drag of 220 pixels covers the full range. Velocity mode is off below, but holding shift
    // swaps to it.
    knob.setMouseDragSensitivity(220);
    knob.setVelocityModeParameters(0.25, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
    knob.setVelocityBasedMode(false);
    knob.setScrollWheelEnabled(true);
    knob.setTooltip(name + " - drag vertically; double-click returns to the factory value.");
}

// Each call flips between main page and options page. Closing makes every child outside the
// staying list visible, so a child that manages its own visibility, or belongs to both pages, has
// to be in that list.
void DuzavuRevAudioProcessorEditor::showDetailsMenu()
{
    optionsVisible = !optionsVisible;
    optionsButton.setToggleState(optionsVisible, juce::dontSendNotification);

    const std::array<const juce::Component*, 8> staying{options.get(),  flyingHelp.get(),  &optionsButton,
                                                        &helpButton,    &aliveButton,      &presetButton,
                                                        &mixLinkButton, &productMenuButton};
    for (auto* child : getChildren())
        if (std::find(staying.begin(), staying.end(), child) == staying.end())
            child->setVisible(!optionsVisible);

    // Loads the current values before the page is shown, so it doesn't appear with old ones.
    syncOptionsPage();
    options->setVisible(optionsVisible);
    options->toFront(false);
    repaint();
}
