// The introduction tour of the help layer and its keyboard: four stops at
// named controls, BACK / NEXT / CLOSE, and Escape, which must reach the
// layer even though the editor hands the keyboard back to the host.
#include "FlyingHelp.h"

#include "../TextInput.h"

namespace rezazu
{
void FlyingHelp::startTour()
{
    tourStep = 0;
    for (auto* button : {&backButton, &nextButton, &closeButton})
        button->setVisible(true);
    setInterceptsMouseClicks(false, true);
    startTimer(timerPeriodMs);
    showTour();
    if (tourStep >= 0)
        holdKeyboardForTour();
}

void FlyingHelp::endTour()
{
    const bool wasRunning = tourStep >= 0;
    tourStep = -1;
    for (auto* button : {&backButton, &nextButton, &closeButton})
        button->setVisible(false);
    setInterceptsMouseClicks(false, false);
    setVisible(false);
    shown = nullptr;
    if (!active)
        stopTimer();
    if (wasRunning)
        releaseKeyboardAfterTour();
}

void FlyingHelp::advanceTour(int delta)
{
    if (tourStep < 0)
        return;
    const int requested = tourStep + delta;
    tourStep = std::max(0, requested);
    if (requested < tourStopCount)
        showTour();
    else
        endTour();
}

void FlyingHelp::collect(juce::Component& parent, std::vector<juce::Component*>& out) const
{
    for (auto* child : parent.getChildren())
    {
        if (child == this)
            continue;
        if (dynamic_cast<juce::Slider*>(child) != nullptr || dynamic_cast<juce::Button*>(child) != nullptr ||
            dynamic_cast<juce::ComboBox*>(child) != nullptr)
            out.push_back(child);
        collect(*child, out);
    }
}

void FlyingHelp::showTour()
{
    std::vector<juce::Component*> controls;
    collect(editor, controls);
    const juce::String stop(tourStops[(size_t) ((isPre ? 0 : tourStopCount) + tourStep)]);
    for (auto* control : controls)
        if (control->getName() == stop)
        {
            show(control);
            return;
        }
    endTour(); // a stop the editor does not have ends the tour silently
}

bool FlyingHelp::keyPressed(const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    if (key.getKeyCode() != juce::KeyPress::escapeKey || modifiers.isShiftDown() || modifiers.isCtrlDown() ||
        modifiers.isAltDown() || modifiers.isCommandDown())
        return false;
    endTour();
    setActive(false, true);
    return true;
}

bool FlyingHelp::EscapeWatcher::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    // Only the tour claims Escape from the whole editor; outside it the
    // editor's own Escape (closing its options page) keeps the key.
    return help.isTourRunning() && help.keyPressed(key);
}

bool FlyingHelp::ownsFocus() const
{
    auto* focused = environment.focusedComponent();
    return focused != nullptr && (focused == this || isParentOf(focused));
}

void FlyingHelp::holdKeyboardForTour()
{
    // The keyboard policy leaves a holder's focus alone; the hold ends with
    // the tour.
    getProperties().set(VizeziTextInput::keyboardHoldProperty, true);
    setWantsKeyboardFocus(true);
    if (isShowing()) // only a component in a window can take the focus
        grabKeyboardFocus();
}

void FlyingHelp::releaseKeyboardAfterTour()
{
    const bool hadFocus = ownsFocus();
    getProperties().remove(VizeziTextInput::keyboardHoldProperty);
    setWantsKeyboardFocus(false);
    if (hadFocus)
    {
        giveAwayKeyboardFocus();
        if (environment.handKeyboardBack)
            environment.handKeyboardBack(editor);
    }
}
} // namespace rezazu
