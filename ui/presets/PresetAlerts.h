#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace rezazu
{
/** The alert boxes of the preset menu and the user preset writer: a warning
    with one "OK" button, and the question before a user preset is deleted.
    system() gives the framework's asynchronous alert windows, each put on
    the desktop once complete (showVizeziAlertBox); tests stand in for them
    (an alert window needs a display). Message thread only. */
struct VizeziPresetAlerts
{
    /** Shows a warning with the framework's default single "OK" button. */
    std::function<void(const juce::String& title, const juce::String& message)> warn;

    /** Asks with a warning icon and two buttons; done receives 1 for the first
        button and 0 for the second or when the box was closed otherwise. */
    std::function<void(juce::Component* associated, const juce::String& title, const juce::String& message,
                       const juce::String& firstButton, const juce::String& secondButton,
                       std::function<void(int)> done)>
        ask;

    static VizeziPresetAlerts system();
};
} // namespace rezazu
