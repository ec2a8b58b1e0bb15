// What the editor does when its controls and its kit components report a
// user action.
#include "PluginEditor.h"

#include "pre/dsp/PreMixLinkRegistry.h"

#include "pre/processor/FactoryPresets.h"

#include <console/PreRequests.h>
#include <ui/UserSettings.h>
#include <ui/console/Selector.h>
#include <ui/presets/PresetMenu.h>
#include <ui/presets/PresetWriter.h>

// Takes the value in the parameter's own units and maps it to the host's 0..1 range, so callers
// pass 50 for 50 Hz or 1 for a switch that is on. An unknown id is ignored. Each call is one
// complete gesture, which the host can record as a single edit, so several calls in a row make
// several edits.
void RozuraZurAudioProcessorEditor::setWithGesture(const juce::String& id, float value)
{
    if (auto* parameter = preProcessor.parameters.getParameter(id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        parameter->endChangeGesture();
    }
}

void RozuraZurAudioProcessorEditor::notifyHost()
{
    // Help state and the chosen console are not parameters, so the host learns only from this call
    // that there is something new to save.
    preProcessor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
}

void RozuraZurAudioProcessorEditor::helpStateChanged(bool active)
{
    preProcessor.followHelp.store(active);
    helpButton.setToggleState(active, juce::dontSendNotification);
    notifyHost();
}

void RozuraZurAudioProcessorEditor::helpLanguageChanged(int language)
{
    preProcessor.helpLanguage.store(language);
    // Box ids start at 1: language 0 becomes id 1, 3 or more becomes id 4, and a negative language
    // also shows id 1 although the processor keeps the negative value.
    options->helpLanguageBox.setSelectedId(language < 0 ? 1 : std::min(language, 3) + 1, juce::dontSendNotification);
    notifyHost();
}

void RozuraZurAudioProcessorEditor::startIntroduction()
{
    closeDetails();
    flyingHelp->startTour();
}

void RozuraZurAudioProcessorEditor::openDetails()
{
    // The flag comes first because the calls below read it. resized() is called directly since the
    // bounds stay the same, and the repaint rebuilds the cached background, whose key includes the
    // page.
    detailsShown = true;
    optionsButton.setToggleState(true, juce::dontSendNotification);
    updatePageVisibility();
    resized();
    repaint();
}

void RozuraZurAudioProcessorEditor::closeDetails()
{
    detailsShown = false;
    optionsButton.setToggleState(false, juce::dontSendNotification);
    updatePageVisibility();
    resized();
    repaint();
}

void RozuraZurAudioProcessorEditor::sizeChosen(int size)
{
    setInterfaceSize(size, true);
    syncOptionsPage();
}

void RozuraZurAudioProcessorEditor::colourSetChosen(int set)
{
    // The combo box ids are one above the set index, so set 4 is id 5 and anything higher ends
    // there too.
    const int c = juce::jlimit(0, 4, set);
    if (c != colourSets.getCurrent())
        colourSets.select(c);
    options->colourSetBox.setSelectedId(c + 1, juce::dontSendNotification);
    rezazu::userSettings::write(settings, rezazu::userSettings::colourSetKey, c);
    repaint();
}

void RozuraZurAudioProcessorEditor::realtimeQualityChosen(int level)
{
    // Level 0 only turns eco on and leaves the stored quality alone. Level 1 writes quality 0 and
    // level 2 writes quality 1, both with eco off; realtimeChoice() reads the same three levels
    // back.
    if (level >= 1)
        setWithGesture("realtimeQuality", (float) (std::min(level, 2) - 1));
    setWithGesture("eco", level < 1 ? 1.0f : 0.0f);
    syncOptionsPage();
}

void RozuraZurAudioProcessorEditor::bounceQualityChosen(int level)
{
    setWithGesture("bounceQuality", (float) level);
    syncOptionsPage();
}

void RozuraZurAudioProcessorEditor::consoleChosen(unsigned long long id)
{
    auto& p = preProcessor;
    p.connection.select(id);
    // The registry gets the id that the connection holds after select(), not the argument, so the
    // two agree.
    rezazu::pre::PreMixLinkRegistry::instance().updateConsole(p.mixLinkSlot, p.connection.consoleId.load());
    // Picking a console also switches the mix link on; id 0 leaves the link setting as it was.
    if (id != 0)
        p.setMixLinkEnabledFromUi(true);
    notifyHost();
}

void RozuraZurAudioProcessorEditor::mixLinkClicked()
{
    if (preProcessor.connection.consoleId.load() != 0)
    {
        preProcessor.setMixLinkEnabledFromUi(mixLinkButton.getToggleState());
        return;
    }
    // Not connected: the user picks a console first.
    mixLinkButton.setToggleState(false, juce::dontSendNotification);
    // The page has to be open before the selector is asked to drop down, because the selector
    // counts as showing only when its parents are visible.
    openDetails();
    if (auto* selector = dynamic_cast<rezazu::console::Selector*>(options->getSelector()))
    {
        selector->sync();
        // The list drops down only on screen: a menu needs a display to sit on.
        if (selector->isShowing() && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            selector->showPopup();
    }
}

void RozuraZurAudioProcessorEditor::characterChosen(int index)
{
    setWithGesture("model", (float) juce::jlimit(0, 7, index));
    // The model is read back from the parameter, so the console is told the value the parameter
    // really holds.
    const int model = juce::jlimit(0, 7, juce::roundToInt(readParameter("model")));
    rezazu::console::sendCharacterChange(preProcessor.connection, model);
    repaint();
}

void RozuraZurAudioProcessorEditor::lowCutPowerClicked()
{
    // Both controls are read before anything is written. The slider may be showing a legacy
    // frequency: with legacy choice 7 it stands at 100 Hz, so a click stores 100 in "lowcutfreq",
    // clears "lowcut" and lets "lowcutenabled" alone decide.
    const bool on = lowCutPowerButton.getToggleState();
    const auto f = (float) lowCutFrequencySlider.getValue();
    setWithGesture("lowcutfreq", f);
    setWithGesture("lowcut", 0.0f);
    setWithGesture("lowcutenabled", on ? 1.0f : 0.0f);
}

void RozuraZurAudioProcessorEditor::lowCutTouched()
{
    // Only the user's own gestures on the slider take over a legacy low cut:
    // host automation, a state restore or the timer's mirroring of the
    // legacy frequency move it too, and must leave the low cut as it is.
    if (!lowCutGesture)
        return;
    if (readParameter("lowcut") > 0.0f)
    {
        // The new switch goes on before the legacy choice is cleared; in the other order both
        // would briefly read as off.
        setWithGesture("lowcutenabled", 1.0f);
        setWithGesture("lowcut", 0.0f);
    }
}

void RozuraZurAudioProcessorEditor::lowCutInit()
{
    setWithGesture("lowcutenabled", 0.0f);
    setWithGesture("lowcut", 0.0f);
    setWithGesture("lowcutfreq", 50.0f);
}

void RozuraZurAudioProcessorEditor::slopeChosen(int index)
{
    setWithGesture("lowcutslope", (float) juce::jlimit(0, 2, index));
}

void RozuraZurAudioProcessorEditor::presetClicked()
{
    rezazu::VizeziPresetMenu::show(*this, presetButton, preProcessor, presetManager, rezazu::pre::factoryPresets,
                                   rezazu::pre::factoryPresets.size(), [this] { showSavePresetDialog(); });
}

void RozuraZurAudioProcessorEditor::showSavePresetDialog()
{
    // The replacement ends a previous dialog's modal state without saving.
    savePresetDialog = std::make_unique<rezazu::VizeziSavePresetDialog>(
        *this, presetManager.rules().kind,
        rezazu::VizeziPresetWriter::saveCallback(preProcessor, presetManager.rules()));
    savePresetDialog->open();
}
