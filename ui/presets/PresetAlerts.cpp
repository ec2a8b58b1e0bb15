/*
 * Binds the warning and the question to the asynchronous message boxes, so an answer arrives
 * through a callback after the call has returned.
 */
#include "PresetAlerts.h"

#include "AlertBox.h"

namespace rezazu
{
VizeziPresetAlerts VizeziPresetAlerts::system()
{
    VizeziPresetAlerts alerts;
    // Neither lambda captures anything, so menu handlers can keep copies of the struct.
    alerts.warn = [](const juce::String& title, const juce::String& message)
    { showVizeziMessageBox(juce::MessageBoxIconType::WarningIcon, title, message); };
    alerts.ask = [](juce::Component* associated, const juce::String& title, const juce::String& message,
                    const juce::String& firstButton, const juce::String& secondButton, std::function<void(int)> done)
    {
        // Button order carries meaning: callers take 1, the first button, as consent.
        showVizeziAlertBox(juce::MessageBoxOptions()
                               .withIconType(juce::MessageBoxIconType::WarningIcon)
                               .withTitle(title)
                               .withMessage(message)
                               .withButton(firstButton)
                               .withButton(secondButton)
                               .withAssociatedComponent(associated),
                           std::move(done));
    };
    return alerts;
}
} // namespace rezazu
