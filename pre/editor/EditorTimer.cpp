// The 33 ms tick: display refit, help state, GAIN MATCH display, console
// upkeep and status line, options page, badges and the display crossfade,
// low cut, MIX LINK lamp, meters and emblem, the partial repaints, and the
// window events the framework read and left waiting.
#include "PluginEditor.h"

#include "pre/dsp/PreMixLinkRegistry.h"

#include <console/Directory.h>
#include <ui/console/ConsoleTexts.h>
#include <ui/platform/Platform.h>

#include <cmath>

namespace
{
/** A meter reading as the editor uses it: a value that is not finite reads
    as silence, so it can never latch the decaying displays. */
float reading(const std::atomic<float>& value) noexcept
{
    const float v = value.load(std::memory_order_acquire);
    return std::isfinite(v) ? v : 0.0f;
}

int roundedChoice(float v) noexcept
{
    // A value that is not finite becomes choice 0, since rounding it would give no usable index.
    return std::isfinite(v) ? juce::roundToInt(v) : 0;
}
} // namespace

// Indexed by the legacy "lowcut" choice, where 7 stands for 100 Hz. Choice 0 is off, so
// updateLowCut() reads only entries 1 to 12.
const std::array<float, 13> RozuraZurAudioProcessorEditor::legacyLowCutHz{
    50.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f, 100.0f, 120.0f, 160.0f, 220.0f, 300.0f, 400.0f};

float RozuraZurAudioProcessorEditor::readParameter(const char* id) const
{
    // This is the value in the parameter's own units, not 0..1. An unknown id reads as 0, the same
    // as a switch that is off.
    const auto* value = preProcessor.parameters.getRawParameterValue(id);
    return value != nullptr ? value->load() : 0.0f;
}

int RozuraZurAudioProcessorEditor::realtimeChoice() const
{
    const auto* eco = preProcessor.parameters.getRawParameterValue("eco");
    // Eco outranks the stored quality: with eco on the answer is 0 even if "realtimeQuality" is 1.
    if (eco != nullptr && std::isfinite(eco->load()) && eco->load() > 0.5f)
        return 0;
    const auto* quality = preProcessor.parameters.getRawParameterValue("realtimeQuality");
    // A missing or lowest quality gives 1 and a higher one gives 2, the reverse of
    // realtimeQualityChosen().
    if (quality == nullptr || roundedChoice(quality->load()) < 1)
        return 1;
    return 2;
}

int RozuraZurAudioProcessorEditor::bounceChoice() const
{
    const auto* quality = preProcessor.parameters.getRawParameterValue("bounceQuality");
    return quality == nullptr ? 0 : juce::jlimit(0, 2, roundedChoice(quality->load()));
}

void RozuraZurAudioProcessorEditor::syncOptionsPage()
{
    // The page must exist; callers that can run before it is made test for that first.
    options->sync(shownSize, realtimeChoice(), bounceChoice(), 0);
}

juce::String RozuraZurAudioProcessorEditor::consoleStatusText(rezazu::console::Connection& connection)
{
    return consoleStatusText(connection, rezazu::region::folderStatus());
}

juce::String RozuraZurAudioProcessorEditor::consoleStatusText(rezazu::console::Connection& connection,
                                                              const rezazu::region::FolderStatus& folder)
{
    // This outranks every other state, so the connection is not even looked at.
    if (rezazu::console::texts::folderLeavesNoConsole(folder))
        return "CONSOLE: FOLDER REFUSED";

    bool unavailable = false;
    rezazu::console::BusCount buses;
    {
        // The lock is held for as long as the context is used. Only a flag and the bus counts
        // leave the block, and the text is built after the lock is released.
        const std::lock_guard<std::mutex> lock(connection.mutex);
        const auto* context = connection.current.load();
        const auto id = connection.consoleId.load();
        // A console is chosen, but there is no context for it or the context says it is not
        // available. With id 0 nothing is chosen, so nothing can be unavailable.
        unavailable = id != 0 && (context == nullptr || context->available == 0);
        if (context != nullptr && context->consoleId != 0)
            buses = rezazu::console::Directory::countLiveBuses(context->directory.region(), context->consoleId);
    }
    const auto id = connection.consoleId.load();
    if (unavailable)
        return "CONSOLE: UNAVAILABLE";
    if (buses.soleBusIsOriginal())
        return "CONSOLE: ORIGINAL";
    if (buses.count >= 2)
        return "CONSOLE: DUPLICATE BUS";
    // An unavailable console has already returned above, so here the console is known but has no
    // live bus.
    if (buses.count == 0 && id != 0)
        return "CONSOLE: BUS MISSING";
    // The bus name is cut to 20 characters to limit the length of the line.
    if (id != 0)
        return "CONNECTED: " + connection.discovery.busName(id).substring(0, 20);
    // The folder is refused but did not meet the first test, so the text still invites the user to
    // connect.
    if (folder.refused())
        return "FOLDER REFUSED: CONNECT IN BUS";
    return "CONNECT IN BUS";
}

void RozuraZurAudioProcessorEditor::updateGainMatch(double t)
{
    // A counter is compared instead of a flag, so a run that starts and ends between two ticks is
    // still noticed. Its result then shows for 2.2 seconds.
    if (const auto completions = preProcessor.levelMatchCompletions.load(); completions != lastLevelMatchCompletions)
    {
        lastLevelMatchCompletions = completions;
        matchResultUntilMs = t + 2200.0;
        matchResultSucceeded = preProcessor.levelMatchSucceeded.load();
    }

    juce::String text = "LEVEL MATCH";
    bool lamp = false;
    // A running match hides an earlier result that is still within its time.
    if (readParameter("levelmatch") > 0.5f)
    {
        text = "MATCHING";
        // The lamp changes every 350 ms: at 700 ms the quotient is 2 and it is lit, at 1050 ms it
        // is 3 and dark.
        lamp = ((long long) std::floor(t / 350.0)) % 2 == 0;
    }
    else if (t < matchResultUntilMs)
    {
        text = matchResultSucceeded ? "DONE" : "NO SIGNAL";
        lamp = matchResultSucceeded;
    }

    const bool lampShown = (bool) gainMatchButton.getProperties().getWithDefault("matchLamp", false);
    // The property is absent at first and reads as false, so its presence is tested too; otherwise
    // a dark lamp would never be written.
    const bool hasLamp = gainMatchButton.getProperties().contains("matchLamp");
    if (gainMatchButton.getButtonText() == text && hasLamp && lampShown == lamp)
        return;
    if (gainMatchButton.getButtonText() != text)
    {
        gainMatchButton.setButtonText(text);
        gainMatchButton.repaint();
    }
    gainMatchButton.getProperties().set("matchLamp", lamp);
    // Changing a property does not repaint a component by itself.
    gainMatchButton.repaint();
}

void RozuraZurAudioProcessorEditor::updateConsoleStatus()
{
    const auto text = consoleStatusText(preProcessor.connection);
    if (consoleStatus.getText() != text)
        consoleStatus.setText(text, juce::dontSendNotification);
}

bool RozuraZurAudioProcessorEditor::updateCharacter(double t)
{
    const int m = roundedChoice(readParameter("model"));
    for (size_t i = 0; i < characterButtons.size(); ++i)
    {
        const int index = (int) i;
        // The first and last badges also take the values beyond their ends, so exactly one badge
        // is on for any value.
        const bool on = index == 0 ? m < 1 : (index == 7 ? m > 6 : m == index);
        characterButtons[i].setToggleState(on, juce::dontSendNotification);
    }
    const int c = juce::jlimit(0, 7, m);
    if (c != shownModel)
    {
        // A change in the middle of a fade starts again at 0 from the name that was fading in. The
        // result of this method tells the timer whether the display needs a repaint.
        previousModel = shownModel;
        shownModel = c;
        modelChangeStartMs = t;
        modelTransition = 0.0f;
    }
    else if (modelTransition >= 1.0f)
        return false;
    // After 210 of the 420 ms this is 0.5, where both names are dark. The tick that reaches 1
    // still returns true, so the finished name is painted once before the repaints stop.
    modelTransition = (float) juce::jlimit(0.0, 1.0, (t - modelChangeStartMs) / 420.0);
    return true;
}

void RozuraZurAudioProcessorEditor::updateLowCut()
{
    const int legacy = roundedChoice(readParameter("lowcut"));
    const bool enabled = readParameter("lowcutenabled") > 0.5f;
    if (legacy >= 1 && !enabled)
    {
        // The slider mirrors the legacy frequency without notifying, so showing it does not store
        // it in "lowcutfreq". Choices above 12 use the last entry.
        lowCutFrequencySlider.setValue(legacyLowCutHz[(size_t) std::min(legacy, 12)], juce::dontSendNotification);
    }
    // Either switch counts as on, which is why lowCutInit() and lowCutPowerClicked() clear the
    // legacy one too.
    const bool on = enabled || legacy >= 1;
    lowCutPowerButton.setToggleState(on, juce::dontSendNotification);
    const juce::String text = on ? "ON" : "OFF";
    if (lowCutPowerButton.getButtonText() != text)
    {
        lowCutPowerButton.setButtonText(text);
        lowCutPowerButton.repaint();
    }

    const int slope = roundedChoice(readParameter("lowcutslope"));
    slopeButtons[0].setToggleState(slope < 1, juce::dontSendNotification);
    slopeButtons[1].setToggleState(slope == 1, juce::dontSendNotification);
    slopeButtons[2].setToggleState(slope > 1, juce::dontSendNotification);
}

void RozuraZurAudioProcessorEditor::updateMixLink()
{
    // Lit when some PRE of this process on this console has its mix link on.
    const auto id = preProcessor.connection.consoleId.load();
    // The lamp shows the registry's answer for the console, not this editor's own setting, so
    // another instance can light it.
    mixLinkButton.setToggleState(rezazu::pre::PreMixLinkRegistry::instance().isLinked(id),
                                 juce::dontSendNotification);
    if (mixLinkButton.getButtonText() != "MIX LINK")
    {
        mixLinkButton.setButtonText("MIX LINK");
        mixLinkButton.repaint();
    }
}

bool RozuraZurAudioProcessorEditor::updateMetersAndEmblem()
{
    const auto& levels = preProcessor.meterLevels;
    // Rises show at once and falls fade by a tenth per tick, so a peak drops to about half after
    // seven ticks, roughly 230 ms.
    inputPeakDisplay = std::max(reading(levels[0]), inputPeakDisplay * 0.9f);
    outputPeakDisplay = std::max(reading(levels[1]), outputPeakDisplay * 0.9f);
    activityDisplay = std::max(reading(levels[2]), activityDisplay * 0.91f);
    driveDisplay = std::max(reading(levels[3]), driveDisplay * 0.92f);

    // The state before the tick counts as well, so the frame in which the breathing ends is still
    // painted and no half-finished one stays.
    const bool breathingBefore = emblem.isBreathing();
    emblem.signalLevel = juce::jlimit(0.0f, 1.0f, std::max(inputPeakDisplay, outputPeakDisplay));
    emblem.tick();
    if (emblem.isReducedMotion() || emblem.isBreathPreview())
        return false;
    return breathingBefore || emblem.isBreathing();
}

std::vector<juce::Rectangle<int>> RozuraZurAudioProcessorEditor::tickRegions(const TickChanges& changes) const
{
    const float s = std::min((float) getWidth() / 1056.0f, (float) getHeight() / 510.0f);
    std::vector<juce::Rectangle<int>> regions;
    const auto add = [&](float x, float y, float w, float h)
    {
        // Edges are rounded outwards after a margin of 2 pixels, so smoothed edges are included.
        // At scale 1 an area from 211 to 270 becomes 209 to 272.
        const int left = (int) std::floor(x * s - 2.0f);
        const int top = (int) std::floor(y * s - 2.0f);
        const int right = (int) std::ceil((x + w) * s + 2.0f);
        const int bottom = (int) std::ceil((y + h) * s + 2.0f);
        const auto r =
            juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom).getIntersection(getLocalBounds());
        // A region wholly outside the editor is dropped.
        if (!r.isEmpty())
            regions.push_back(r);
    };
    if (changes.inputMeter)
        add(211, 174, 59, 172);
    if (changes.outputMeter)
        add(786, 174, 59, 172);
    if (changes.logo)
        add(34, 17, 76, 74);
    // This is larger than the dot grid: 22 units more at each side, 15 above and 19 below.
    if (changes.display)
        add(287, 352, 482, 55);
    return regions;
}

void RozuraZurAudioProcessorEditor::timerCallback()
{
    // The display or its usable area changed, so the user's wish is fitted again, but not saved,
    // as the user chose nothing.
    if (screen.isOnScreen() && screen.availableArea() != availableArea)
        setInterfaceSize(requestedSize, false);

    syncServices();
    // One time is used for the whole tick, so the lamp and the crossfade run on the same clock.
    const double t = now();
    updateGainMatch(t);
    // Upkeep comes before the status line, so the text describes the connection as this tick
    // leaves it.
    preProcessor.connection.maintenance();
    updateConsoleStatus();
    syncOptionsPage();
    TickChanges changes;
    changes.display = updateCharacter(t);
    updateLowCut();
    updateMixLink();
    const bool moving = updateMetersAndEmblem();

    // Only what changed is repainted. A meter shows its count of lit LEDs, so
    // it is repainted when that count changes. The logo is repainted while
    // the emblem moves and when ALIVE changes, so its tint follows the
    // switch. The controls of the lower strip repaint themselves when their
    // values or texts change; the editor draws nothing there that moves.
    const std::array<int, 2> lit{litLeds(inputPeakDisplay), litLeds(outputPeakDisplay)};
    // The counts are compared before litShown is replaced; the other way round no change would
    // ever be seen.
    changes.inputMeter = lit[0] != litShown[0];
    changes.outputMeter = lit[1] != litShown[1];
    litShown = lit;
    const bool alive = readParameter("alive") > 0.5f;
    changes.logo = moving || alive != emblemLitShown;
    emblemLitShown = alive;
    lastRepaints = tickRegions(changes);
    for (const auto& r : lastRepaints)
        repaint(r);

    // Last: a click or key handled here may close the editor.
    rezazu::platform::deliverWindowEventsAlreadyRead();
}

bool RozuraZurAudioProcessorEditor::keyPressed(const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    // Only a plain Escape on the details page is used up. False is returned for every other key,
    // so it can go on to other handlers.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !modifiers.isShiftDown() && !modifiers.isCtrlDown() &&
        !modifiers.isAltDown() && !modifiers.isCommandDown() && detailsShown)
    {
        closeDetails();
        return true;
    }
    return false;
}
