/*
 * Builds an alert box completely before it gets a native window, then shows it modally.
 * showVizeziMessageBox wraps showVizeziAlertBox, which adds the buttons, calls
 * putCompleteOnDesktop and enters the modal state, in that order. When the default look uses
 * native alerts, the request goes straight to the framework instead.
 */
#include "AlertBox.h"

#include "platform/Platform.h"

namespace rezazu
{
namespace
{
/** The default look's shortcut for a button: its first letter. */
juce::KeyPress firstLetter(const juce::String& text)
{
    // Lower case, so "OK" answers to the plain o key. An empty text gives character 0, which
    // equals an unset key.
    return juce::KeyPress((int) juce::CharacterFunctions::toLowerCase(text[0]), 0, 0);
}

/** The buttons and keys the default look gives an alert box. */
void addButtons(juce::AlertWindow& box, const juce::MessageBoxOptions& options)
{
    const auto count = options.getNumButtons();
    const auto text = [&](int i) { return options.getButtonText(i); };
    const auto escape = juce::KeyPress(juce::KeyPress::escapeKey);
    const auto returnKey = juce::KeyPress(juce::KeyPress::returnKey);
    if (count == 1)
    {
        box.addButton(text(0), 0, escape, returnKey);
        return;
    }
    if (count < 2)
        return;
    const auto first = firstLetter(text(0));
    auto second = firstLetter(text(1));
    // With "Save" and "Skip" both would claim s; the first button keeps it and the second has no
    // letter.
    if (second == first)
        second = {};
    if (count == 2)
    {
        box.addButton(text(0), 1, returnKey, first);
        box.addButton(text(1), 0, escape, second);
        return;
    }
    // The last button again returns 0 and takes Escape, as with two buttons; Return is assigned to
    // none of the three.
    box.addButton(text(0), 1, first);
    box.addButton(text(1), 2, second);
    box.addButton(text(2), 0, escape);
}
} // namespace

VizeziAlertWindow::VizeziAlertWindow(const juce::String& title, const juce::String& message,
                                     juce::MessageBoxIconType iconType, juce::Component* associatedComponent)
    : juce::AlertWindow(title, message, iconType, associatedComponent)
{
    removeFromDesktop(); // made by the framework's constructor, before anything was added
}

void VizeziAlertWindow::putCompleteOnDesktop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    addToDesktop();
    if (auto* peer = getPeer())
    {
        // repaint expects coordinates relative to the window, hence the zero origin. The next call
        // paints at once instead of waiting for the message loop.
        peer->repaint(peer->getBounds().withZeroOrigin());
        peer->performAnyPendingRepaintsNow();
    }
}

void VizeziAlertWindow::broughtToFront()
{
    juce::AlertWindow::broughtToFront();
    platform::rereadWindowPlace(*this);
}

void showVizeziAlertBox(const juce::MessageBoxOptions& options, std::function<void(int)> done)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (juce::LookAndFeel::getDefaultLookAndFeel().isUsingNativeAlertWindows())
    {
        juce::AlertWindow::showAsync(options, std::move(done)); // a system dialog: nothing of ours to build
        return;
    }

    auto box = std::make_unique<VizeziAlertWindow>(options.getTitle(), options.getMessage(), options.getIconType(),
                                                   options.getAssociatedComponent());
    addButtons(*box, options);
    box->putCompleteOnDesktop();
    // The last argument hands deletion to the modal manager, so the pointer is released right
    // after this call; keeping it would delete the box twice.
    box->enterModalState(true, done != nullptr ? juce::ModalCallbackFunction::create(std::move(done)) : nullptr, true);
    box.release(); // the modal manager deletes it when it ends
}

void showVizeziMessageBox(juce::MessageBoxIconType iconType, const juce::String& title, const juce::String& message)
{
    showVizeziAlertBox(
        juce::MessageBoxOptions().withIconType(iconType).withTitle(title).withMessage(message).withButton(TRANS("OK")));
}
} // namespace rezazu
