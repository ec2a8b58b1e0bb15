/*
 * Builds a modal name-entry window and routes its result through one function. The constructor
 * fills in the look, field and buttons without making a window; open() then shows it, enters the
 * modal state and posts the first attempt at focus, with a timer retrying if that fails. Keys,
 * buttons, a close request or an outside click end the modal state with 1 or 0, and finished()
 * hides the window, returns the keyboard and saves on 1. Deferred callbacks hold safe pointers
 * because the dialog may be destroyed before they run.
 */
#include "SavePresetDialog.h"

#include "Fonts.h"
#include "Palette.h"
#include "TextInput.h"
#include "platform/Platform.h"

namespace rezazu
{
namespace
{
using ui::TextRole;

constexpr float referenceWidth = 1056.0f;
const juce::Colour panel{0xff0c0e0eu}; // the editors' popup menu background

float scaleFor(const juce::Component& owner)
{
    // An owner 1584 wide gives 1.5; one 800 wide would give about 0.76 and is held at 1.
    return juce::jmax(1.0f, (float) owner.getWidth() / referenceWidth);
}
} // namespace

VizeziSavePresetDialog::Look::Look()
{
    ui::useKitTypefaces(*this);
    setColour(juce::AlertWindow::backgroundColourId, panel);
    setColour(juce::AlertWindow::textColourId, hardware::ivory);
    setColour(juce::AlertWindow::outlineColourId, hardware::metalLight);
    // The V4 look draws text button outlines in this combo box colour, so it is needed here
    // without a combo box.
    setColour(juce::ComboBox::outlineColourId, hardware::metalLight);
    setColour(juce::TextEditor::backgroundColourId, hardware::recess);
    setColour(juce::TextEditor::textColourId, hardware::ivory);
    setColour(juce::TextEditor::highlightColourId, hardware::cyan.withAlpha((juce::uint8) 0x55));
    setColour(juce::TextEditor::highlightedTextColourId, hardware::ivory);
    setColour(juce::TextEditor::outlineColourId, hardware::metalLight);
    setColour(juce::TextEditor::focusedOutlineColourId, hardware::cyan);
    setColour(juce::CaretComponent::caretColourId, hardware::cyan);
    setColour(juce::TextButton::buttonColourId, hardware::metalDark);
    setColour(juce::TextButton::buttonOnColourId, hardware::metalDark.brighter(0.3f));
    setColour(juce::TextButton::textColourOffId, hardware::ivory);
    setColour(juce::TextButton::textColourOnId, hardware::cyan);
}

juce::Font VizeziSavePresetDialog::Look::getAlertWindowTitleFont()
{
    return ui::font(TextRole::legend, 19.0f, true);
}

juce::Font VizeziSavePresetDialog::Look::getAlertWindowMessageFont()
{
    return ui::font(TextRole::body, 15.0f, false);
}

juce::Font VizeziSavePresetDialog::Look::getAlertWindowFont()
{
    return ui::font(TextRole::legend, 13.0f, true);
}

juce::Font VizeziSavePresetDialog::Look::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // A height of 20 gives a size of 11; the alert's own height of 30 would give 16.5 and is
    // capped at 15.
    return ui::font(TextRole::legend, juce::jmin(15.0f, (float) buttonHeight * 0.55f), true);
}

int VizeziSavePresetDialog::Look::getAlertWindowButtonHeight()
{
    return 30;
}

void VizeziSavePresetDialog::Look::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                                const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds().toFloat();
    g.setGradientFill(juce::ColourGradient::vertical(hardware::powderTop, 0.0f, panel, bounds.getHeight()));
    g.fillRoundedRectangle(bounds, 5.0f);
    g.setColour(hardware::copper.withAlpha(0.85f));
    g.fillRect(bounds.reduced(14.0f, 0.0f).withTop(2.0f).withHeight(2.0f));
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    // Inset by half the 1.5 stroke, so the outline is not clipped at the window edge.
    g.drawRoundedRectangle(bounds.reduced(0.75f), 5.0f, 1.5f);
    textLayout.draw(g, textArea.toFloat());
}

VizeziSavePresetDialog::VizeziSavePresetDialog(juce::Component& ownerComponent, const juce::String& kind,
                                               std::function<void(const juce::String&)> onSaveToUse)
    : VizeziAlertWindow("Save " + kind + " preset", message, juce::MessageBoxIconType::NoIcon, &ownerComponent)
    , onSave(std::move(onSaveToUse))
    , handBack(returnVizeziKeyboardToHost)
    , owner(&ownerComponent)
    , scale(scaleFor(ownerComponent))
{
    // No window yet: open() makes it from the complete dialog.
    setLookAndFeel(&look);

    addTextEditor(fieldName, "My " + kind + " preset", "Preset name");
    auto& field = nameField();
    VizeziTextInput::allow(field);
    // Consumed keys stop at the field instead of travelling on to its parents, so the two handlers
    // below alone decide what they do.
    field.setEscapeAndReturnKeysConsumed(true);
    field.onReturnKey = [this] { exitModalState(1); };
    field.onEscapeKey = [this] { exitModalState(0); };

    addButton("SAVE", 1);
    addButton("CANCEL", 0);

    setWantsKeyboardFocus(false);
    // Runs after both buttons are added, since it reaches only children that already exist.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
        {
            button->setWantsKeyboardFocus(false);
            button->setMouseClickGrabsKeyboardFocus(false);
        }
}

VizeziSavePresetDialog::~VizeziSavePresetDialog()
{
    exitModalState(0); // the modal callback then finds the dialog gone
    onSave = nullptr;
    owner = nullptr;
    // The look is a member and is destroyed before the base class, which must not keep pointing at
    // it.
    setLookAndFeel(nullptr);
}

juce::TextEditor& VizeziSavePresetDialog::nameField()
{
    auto* field = getTextEditor(fieldName);
    jassert(field != nullptr);
    return *field;
}

void VizeziSavePresetDialog::open()
{
    putCompleteOnDesktop();
    platform::guardWindowTreeQuestions();
    // The final false keeps JUCE from deleting the dialog on dismissal, because its owner holds it
    // in a unique_ptr.
    enterModalState(true,
                    juce::ModalCallbackFunction::create(
                        [self = juce::Component::SafePointer<VizeziSavePresetDialog>(this)](int result)
                        {
                            if (self != nullptr)
                                self->finished(result);
                        }),
                    false);

    juce::MessageManager::callAsync(
        [self = juce::Component::SafePointer<VizeziSavePresetDialog>(this)]
        {
            if (self == nullptr || !self->isCurrentlyModal(true))
                return;
            auto& field = self->nameField();
            field.selectAll();
            field.grabKeyboardFocus();
            if (!field.hasKeyboardFocus(false))
                self->fieldFocus.start();
        });
}

void VizeziSavePresetDialog::FieldFocus::start()
{
    ticksLeft = 100;
    startTimer(20);
}

void VizeziSavePresetDialog::FieldFocus::timerCallback()
{
    auto& field = dialog.nameField();
    // The 100th tick brings the count to 0 and may still try; the next one stops the timer, after
    // about two seconds at 20 ms each.
    if (--ticksLeft < 0 || !dialog.isCurrentlyModal(true) || field.hasKeyboardFocus(false))
    {
        stopTimer();
        return;
    }
    // Success is not checked here: the next tick sees the focused field and stops.
    if (auto* peer = dialog.getPeer(); peer != nullptr && platform::windowHasKeyboard(*peer))
        field.grabKeyboardFocus();
}

void VizeziSavePresetDialog::finished(int result)
{
    const auto text = getTextEditorContents(fieldName);
    fieldFocus.stopTimer();
    // Hidden; it stays in the editor's member. A window manager unframes it
    // and destroys its frame meanwhile, which the framework's questions about
    // the window tree (guarded since open()) take in their stride.
    setVisible(false);
    if (owner == nullptr)
        return;
    if (handBack)
        handBack(*owner);
    // The text is passed on unchecked, so an empty name reaches the callback too.
    if (result == 1 && onSave)
    {
        // Calling the member directly could destroy the function while it runs; the copy and the
        // local text outlive the dialog, and no member is touched afterwards.
        const auto save = onSave; // the callback may replace this dialog
        save(text);
    }
}

void VizeziSavePresetDialog::userTriedToCloseWindow()
{
    // The window is hidden later, when the modal callback reaches finished(0).
    exitModalState(0);
}

void VizeziSavePresetDialog::inputAttemptWhenModal()
{
    exitModalState(0);
}

float VizeziSavePresetDialog::getDesktopScaleFactor() const
{
    // The factor is fixed at construction, so resizing the owner leaves an open dialog alone; a
    // base factor of 2 with a scale of 1.5 gives 3.
    return VizeziAlertWindow::getDesktopScaleFactor() * scale;
}
} // namespace rezazu
