// The 33 ms tick: display refit, help state, LEVEL MATCH display, console
// upkeep, options page, meter smoothing, emblem, character buttons, and the
// window events the framework read and left waiting.
#include "BusLookAndFeel.h"
#include "PluginEditor.h"

#include <ui/platform/Platform.h>

#include <cmath>

namespace
{
/** A meter reading as the editor uses it: a value that is not finite (a NaN
    that reached the processor's meters) reads as silence, so it can never
    latch the smoothed levels or the holds. */
float reading(const std::atomic<float>& value) noexcept
{
    const float v = value.load(std::memory_order_acquire);
    return std::isfinite(v) ? v : 0.0f;
}

// Moves the level a fixed fraction of the remaining distance on each call. With 0.32 a step from 0
// to 1 reads 0.32, then 0.54. A result that is not finite restarts from 0, since it would
// otherwise feed into each later step.
void follow(float& level, float target, float coefficient) noexcept
{
    level += (target - level) * coefficient;
    if (!std::isfinite(level))
        level = 0.0f;
}
} // namespace

// Returns the raw parameter value, or 0 for an unknown id, so a misspelt id goes unnoticed.
float DuzavuRevAudioProcessorEditor::readParameter(const char* id) const
{
    const auto* value = busProcessor.parameters.getRawParameterValue(id);
    return value != nullptr ? value->load() : 0.0f;
}

int DuzavuRevAudioProcessorEditor::readQuality(const char* id) const
{
    const float v = readParameter(id);
    return std::isfinite(v) ? juce::jlimit(0, 2, juce::roundToInt(v)) : 0;
}

void DuzavuRevAudioProcessorEditor::refitToDisplay()
{
    if (!screen.isOnScreen())
        return;
    // Passes the size that was asked for, not the current layoutIndex, and only when the usable
    // screen area has changed.
    if (screen.availableArea() != availableArea)
        setInterfaceSize(requestedSize, false);
}

void DuzavuRevAudioProcessorEditor::updateLevelMatch()
{
    const double t = now();
    // Comparing a running count catches a match that starts and finishes between two ticks, which
    // watching the parameter alone would miss. The result then stays on the button for 2.2
    // seconds.
    if (const auto completions = busProcessor.gainMatchCompletions.load(); completions != lastGainMatchCompletions)
    {
        lastGainMatchCompletions = completions;
        matchResultUntilMs = t + 2200.0;
        matchResultSucceeded = busProcessor.gainMatchSucceeded.load();
    }

    juce::String text = "LEVEL MATCH";
    bool lamp = false;
    if (readParameter("gainmatch") > 0.5f)
    {
        text = "MATCHING";
        // Blinks with a period of 700 ms: lit while the number of whole 350 ms steps is even, dark
        // while it is odd.
        lamp = ((long long) std::floor(t / 350.0)) % 2 == 0;
    }
    else if (t < matchResultUntilMs)
    {
        text = matchResultSucceeded ? "DONE" : "NO SIGNAL";
        lamp = matchResultSucceeded;
    }

    const auto& property = BusLookAndFeel::matchLampProperty;
    const bool textChanged = levelMatchButton.getButtonText() != text;
    if (textChanged)
    {
        levelMatchButton.setButtonText(text);
        levelMatchButton.repaint();
    }
    // The lamp state lives in the button's properties, with absent meaning off. Reading it back
    // limits repaints to real changes, although this runs on each tick.
    const bool lampShown = (bool) levelMatchButton.getProperties().getWithDefault(property, false);
    if (textChanged || lampShown != lamp)
    {
        levelMatchButton.getProperties().set(property, lamp);
        levelMatchButton.repaint();
    }
}

// Peaks follow with 0.32 and RMS with the slower 0.12. The coefficients apply per tick, so
// changing the timer interval changes the meter ballistics too.
void DuzavuRevAudioProcessorEditor::updateMeters()
{
    auto& p = busProcessor;
    const std::array<float, 2> inPeak{reading(p.inputPeakLeft), reading(p.inputPeakRight)};
    const std::array<float, 2> inRms{reading(p.inputRmsLeft), reading(p.inputRmsRight)};
    const std::array<float, 2> outPeak{reading(p.outputPeakLeft), reading(p.outputPeakRight)};
    const std::array<float, 2> outRms{reading(p.outputRmsLeft), reading(p.outputRmsRight)};
    for (size_t c = 0; c < 2; ++c)
    {
        follow(inputPeakLevels[c], inPeak[c], 0.32f);
        follow(outputPeakLevels[c], outPeak[c], 0.32f);
        follow(inputRmsLevels[c], inRms[c], 0.12f);
        follow(outputRmsLevels[c], outRms[c], 0.12f);
        // Must come after follow, so that a hold never lies below its own level. A hold loses 1.5
        // percent per tick, which halves it in about 46 ticks, or 1.5 seconds.
        inputPeakHolds[c] = std::max(inputPeakLevels[c], inputPeakHolds[c] * 0.985f);
        outputPeakHolds[c] = std::max(outputPeakLevels[c], outputPeakHolds[c] * 0.985f);
    }
    preLinkShown = p.preLinkCount.load();
}

void DuzavuRevAudioProcessorEditor::timerCallback()
{
    refitToDisplay();
    syncServices();
    updateLevelMatch();
    busProcessor.connection.maintenance();
    compareStrip->sync();
    syncOptionsPage();
    updateMeters();

    // Uses the levels updateMeters has just smoothed, so the emblem moves with the output meter.
    emblem.signalLevel = juce::jlimit(0.0f, 1.0f, std::max(outputPeakLevels[0], outputPeakLevels[1]));
    emblem.tick();

    const float character = readParameter("character");
    // The character buttons have no attachment, so this carries host and preset changes to them.
    // Setting them silently keeps it from writing the parameter back, and the three tests leave
    // exactly one button on.
    const int c = std::isfinite(character) ? juce::roundToInt(character) : 0;
    characterButtons[0].setToggleState(c < 1, juce::dontSendNotification);
    characterButtons[1].setToggleState(c == 1, juce::dontSendNotification);
    characterButtons[2].setToggleState(c > 1, juce::dontSendNotification);

    repaint();

    // Last: a click or key handled here may close the editor.
    rezazu::platform::deliverWindowEventsAlreadyRead();
}

bool DuzavuRevAudioProcessorEditor::keyPressed(const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    // Only a plain Escape with the options open is consumed. Other keys return false and remain
    // available to whoever handles them next.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !modifiers.isShiftDown() && !modifiers.isCtrlDown() &&
        !modifiers.isAltDown() && !modifiers.isCommandDown() && optionsVisible)
    {
        showDetailsMenu();
        return true;
    }
    return false;
}
