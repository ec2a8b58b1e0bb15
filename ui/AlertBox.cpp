#include "AlertBox.h"

#include "platform/Platform.h"

namespace rezazu
{
namespace
{
/** The framework's alert window, which has the framework read where it is
    again once the window system has shown it (platform::rereadWindowPlace). */
struct Box : juce::AlertWindow
{
    using juce::AlertWindow::AlertWindow;
    void broughtToFront() override
    {
        juce::AlertWindow::broughtToFront();
        platform::rereadWindowPlace(*this);
    }
};

/** The default look's shortcut for a button: its first letter. */
juce::KeyPress firstLetter(const juce::String& text)
{
    return juce::KeyPress((int) juce::CharacterFunctions::toLowerCase(text[0]), 0, 0);
}

/** The buttons and keys the default look gives an alert box. */
void addButtons(juce::AlertWindow& box, const juce::MessageBoxOptions& options)
{
    const auto text = [&](int i) { return options.getButtonText(i); };
    switch (options.getNumButtons())
    {
        case 0:
            break;
        case 1:
            box.addButton(text(0), 0, juce::KeyPress(juce::KeyPress::escapeKey),
                          juce::KeyPress(juce::KeyPress::returnKey));
            break;
        case 2:
        {
            const auto first = firstLetter(text(0));
            auto second = firstLetter(text(1));
            if (second == first)
                second = {};
            box.addButton(text(0), 1, juce::KeyPress(juce::KeyPress::returnKey), first);
            box.addButton(text(1), 0, juce::KeyPress(juce::KeyPress::escapeKey), second);
            break;
        }
        default:
        {
            const auto first = firstLetter(text(0));
            auto second = firstLetter(text(1));
            if (second == first)
                second = {};
            box.addButton(text(0), 1, first);
            box.addButton(text(1), 2, second);
            box.addButton(text(2), 0, juce::KeyPress(juce::KeyPress::escapeKey));
        }
    }
}
} // namespace

void putCompleteOnDesktop(juce::AlertWindow& window)
{
    JUCE_ASSERT_MESSAGE_THREAD
    window.addToDesktop();
    if (auto* peer = window.getPeer())
    {
        peer->repaint(peer->getBounds().withZeroOrigin());
        peer->performAnyPendingRepaintsNow();
    }
}

void showVizeziAlertBox(const juce::MessageBoxOptions& options, std::function<void(int)> done)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (juce::LookAndFeel::getDefaultLookAndFeel().isUsingNativeAlertWindows())
    {
        juce::AlertWindow::showAsync(options, std::move(done)); // a system dialog: nothing of ours to build
        return;
    }

    auto box = std::make_unique<Box>(options.getTitle(), options.getMessage(), options.getIconType(),
                                     options.getAssociatedComponent());
    box->removeFromDesktop(); // made by the constructor, before the buttons
    addButtons(*box, options);
    putCompleteOnDesktop(*box);
    box->enterModalState(true, done != nullptr ? juce::ModalCallbackFunction::create(std::move(done)) : nullptr, true);
    box.release(); // the modal manager deletes it when it ends
}
} // namespace rezazu
