// What the editor does when its controls and its kit components report a
// user action.
#include "PluginEditor.h"

#include "bus/processor/FactoryPresets.h"

#include <ui/UserSettings.h>
#include <ui/presets/PresetMenu.h>
#include <ui/presets/PresetWriter.h>

#include <cmath>

// Connects the options page to the editor, so the page has to exist by now. The callbacks capture
// this, which means the page must not call them after the editor is gone. Size and quality choices
// end in syncOptionsPage(), so the page shows the values in force and not just the click.
void DuzavuRevAudioProcessorEditor::wireOptions()
{
    options->onSize = [this](int size)
    {
        setInterfaceSize(size, true);
        syncOptionsPage();
    };
    options->onColourSet = [this](int set) { chooseColourSet(set); };
    options->onRealtimeQuality = [this](int index)
    {
        setParameterWithGesture("realtimeQuality", (float) juce::jlimit(0, 2, index));
        syncOptionsPage();
    };
    options->onBounceQuality = [this](int index)
    {
        setParameterWithGesture("bounceQuality", (float) juce::jlimit(0, 2, index));
        syncOptionsPage();
    };
    options->onBreathe = [this](int index)
    {
        setParameterWithGesture("breathe", (float) juce::jlimit(0, 2, index));
        // Runs the timer's work at once instead of waiting for its next tick.
        timerCallback();
    };
    options->setToneControls(busProcessor.parameters);
    options->onResetMeters = [this] { busProcessor.meterResetRequest.store(true); };
    // showDetailsMenu() is a toggle; it closes the page here because the page is open.
    options->onClose = [this] { showDetailsMenu(); };
}

void DuzavuRevAudioProcessorEditor::helpStateChanged(bool active)
{
    busProcessor.followHelp.store(active);
    helpButton.setToggleState(active, juce::dontSendNotification);
    hostNotice();
}

void DuzavuRevAudioProcessorEditor::helpLanguageChanged(int language)
{
    busProcessor.helpLanguage.store(language);
    // Box ids are one above the language: 0 gives 1, 3 and higher give 4, and negative values also
    // give 1. The processor keeps the unclamped number.
    options->helpLanguageBox.setSelectedId(language < 0 ? 1 : std::min(language, 3) + 1, juce::dontSendNotification);
    hostNotice();
}

void DuzavuRevAudioProcessorEditor::chooseColourSet(int set)
{
    colourSets.select(juce::jlimit(0, 4, set));
    // Reads the set back after selecting, so that the box and the saved setting agree with what is
    // in use. The ids start at 1, since a combo box uses 0 for no selection.
    options->colourSetBox.setSelectedId(colourSets.getCurrent() + 1, juce::dontSendNotification);
    rezazu::userSettings::write(settings, rezazu::userSettings::colourSetKey, colourSets.getCurrent());
    repaint();
}

// Takes a plain value and normalises it. The begin and end calls let the host record the change as
// one complete user edit, so they have to stay paired. An unknown id does nothing.
void DuzavuRevAudioProcessorEditor::setParameterWithGesture(const juce::String& id, float value)
{
    if (auto* parameter = busProcessor.parameters.getParameter(id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        parameter->endChangeGesture();
    }
}

void DuzavuRevAudioProcessorEditor::setParameterWithoutGesture(const juce::String& id, float value)
{
    if (auto* parameter = busProcessor.parameters.getParameter(id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Tells the host that state outside the parameters has changed, so it can mark its project as
// modified.
void DuzavuRevAudioProcessorEditor::hostNotice()
{
    busProcessor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
}

void DuzavuRevAudioProcessorEditor::syncOptionsPage()
{
    const float breathe = readParameter("breathe");
    options->sync(layoutIndex, readQuality("realtimeQuality"), readQuality("bounceQuality"),
                  std::isfinite(breathe) ? juce::roundToInt(breathe) : 0);
}

void DuzavuRevAudioProcessorEditor::cycleMeterView()
{
    const float view = readParameter("meterview");
    const int page = std::isfinite(view) ? juce::roundToInt(view) : 0;
    // Steps 0, 1, 2 and back to 0. Adding 3 before the second remainder keeps the page in 0..2
    // even for a negative view: -5 gives -4 % 3 = -1, then 2.
    setParameterWithoutGesture("meterview", (float) (((page + 1) % 3 + 3) % 3));
}

// The editor's own peak holds are cleared here, while the processor's meters are only asked to
// reset through a flag.
void DuzavuRevAudioProcessorEditor::resetScoreboard()
{
    inputPeakHolds = {};
    outputPeakHolds = {};
    busProcessor.meterResetRequest.store(true);
    const auto area =
        layouts[(size_t) layoutIndex].areas[rezazu::bus::layout::scoreboard].getIntersection(getLocalBounds());
    if (!area.isEmpty())
        repaint(area);
}

void DuzavuRevAudioProcessorEditor::showPresetMenu()
{
    rezazu::VizeziPresetMenu::show(*this, presetButton, busProcessor, presetManager, rezazu::bus::factoryPresets,
                                   rezazu::bus::factoryPresets.size(), [this] { showSavePresetDialog(); });
}

void DuzavuRevAudioProcessorEditor::showSavePresetDialog()
{
    // The replacement ends a previous dialog's modal state without saving.
    savePresetDialog = std::make_unique<rezazu::VizeziSavePresetDialog>(
        *this, presetManager.rules().kind,
        rezazu::VizeziPresetWriter::saveCallback(busProcessor, presetManager.rules()));
    savePresetDialog->open();
}
