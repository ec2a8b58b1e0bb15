#pragma once

#include "AlertBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace rezazu
{
/** The small modal window in which the user names a new user preset: title
    "Save BUS preset" (or PRE), the message "Enter a name for the current
    sound.", the name field "presetName" labelled "Preset name" with "My BUS
    preset" selected, and the buttons SAVE (1) and CANCEL (0).

    Return in the name field saves, Escape cancels; a close request of the
    window and a click on another component of the plug-in while the dialog
    is modal cancel it. Only the name field ever takes the keyboard (the
    dialog and its buttons never do), and when the dialog ends the keyboard
    goes back to the host window. SAVE calls onSave with the text as typed,
    only while the owner still exists.

    The editor owns the dialog (member `savePresetDialog`), at most one at a
    time:

        savePresetDialog = std::make_unique<rezazu::VizeziSavePresetDialog>(
            *this, presetManager.rules().kind, rezazu::VizeziPresetWriter::saveCallback(processor,
   presetManager.rules())); savePresetDialog->open();

    The dialog is a desktop window drawn in the kit's palette and type and
    scaled with the owner's interface size (owner width / 1056, never below
    1). Destroying it ends its modal state without saving. Message thread
    only. */
class VizeziSavePresetDialog : public VizeziAlertWindow
{
public:
    VizeziSavePresetDialog(juce::Component& owner, const juce::String& kind,
                           std::function<void(const juce::String&)> onSave);
    ~VizeziSavePresetDialog() override;

    /** Puts the complete dialog on the desktop (its window is made here, at
        its own size, place and scale, and drawn before it is shown; never
        before) and makes it visible and modal; one turn of the message loop
        later, while it is still the foremost modal component, selects the
        name and gives the name field the keyboard. Where a window manager
        maps and activates the window in its own time, the field takes the
        keyboard as soon as the window has it (within two seconds). */
    void open();

    void userTriedToCloseWindow() override;
    void inputAttemptWhenModal() override;
    float getDesktopScaleFactor() const override;

    /** The name field. */
    juce::TextEditor& nameField();

    /** The interface scale the dialog is drawn at. */
    float interfaceScale() const noexcept { return scale; }

    /** Called with the entered text when the dialog ends with SAVE. */
    std::function<void(const juce::String&)> onSave;

    /** What gives the keyboard back to the host when the dialog ends
        (returnVizeziKeyboardToHost unless a test watches it). */
    std::function<void(juce::Component&)> handBack;

    static constexpr const char* fieldName = "presetName";
    static constexpr const char* message = "Enter a name for the current sound.";

private:
    /** The kit's palette and type for the dialog and its children. */
    struct Look : juce::LookAndFeel_V4
    {
        Look();
        juce::Font getAlertWindowTitleFont() override;
        juce::Font getAlertWindowMessageFont() override;
        juce::Font getAlertWindowFont() override;
        juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
        int getAlertWindowButtonHeight() override;
        void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                          juce::TextLayout& textLayout) override;
    };

    /** Gives the name field the keyboard once the dialog's window has it:
        the framework gives no component the keyboard while its window lacks
        it, and never asks again when the window gets it later. Never takes
        the keyboard from another window. */
    struct FieldFocus : juce::Timer
    {
        explicit FieldFocus(VizeziSavePresetDialog& d)
            : dialog(d)
        {
        }
        void start();
        void timerCallback() override;

        VizeziSavePresetDialog& dialog;
        int ticksLeft = 0;
    };

    void finished(int result);

    Look look;
    FieldFocus fieldFocus{*this};
    juce::Component::SafePointer<juce::Component> owner;
    float scale = 1.0f;
};
} // namespace rezazu
