// The save dialog and the opened preset menu as desktop windows over an
// editor-like host window: contents, keys, focus, the keyboard handed back,
// cancelling by every way, a vanished editor, and the whole road from the
// dialog to a file. Needs a display (xvfb-run, with and without a window
// manager); skipped without one.
#include "DisplayTestSupport.h"
#include "PresetTestSupport.h"

#include "TextInput.h"
#include "presets/SavePresetDialog.h"

using namespace rezazu::test;
using rezazu::VizeziPresetMenu;
using rezazu::VizeziSavePresetDialog;

namespace
{
/** An editor in its own host window, with its PRESET button. */
struct HostWindow : juce::Component
{
    explicit HostWindow(int width = 1056)
    {
        // Keeps the 1056 by 510 shape at other widths. The multiplication comes first because this
        // is integer arithmetic: 1408 gives 680, whereas dividing first would give 510 for that
        // width.
        setSize(width, width * 510 / 1056);
        addAndMakeVisible(presetButton);
        presetButton.setBounds(401, 22, 99, 51);
        setTopLeftPosition(40, 40);
        addToDesktop(0);
        setVisible(true);
    }
    ~HostWindow() override { removeFromDesktop(); }
    juce::TextButton presetButton{"PRESET"};
};

class SaveDialogOnDisplay : public ::testing::Test
{
public:
    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown still runs, with both
        // pointers empty.
        if (!haveDisplay())
            GTEST_SKIP() << "needs a display";
        host = std::make_unique<HostWindow>();
        // A window manager maps and activates the window in its own time.
        ASSERT_TRUE(takeKeyboard(*host));
    }
    void TearDown() override
    {
        // The dialog was built with a reference to the host, so it goes first; the messages left
        // by closing both are then handled before the next test starts.
        dialog.reset();
        host.reset();
        drainMessages();
    }

    /** A dialog as the editor makes it, recording saves and hand-backs. */
    void openDialog(const juce::String& kind = "BUS")
    {
        dialog = std::make_unique<VizeziSavePresetDialog>(*host, kind,
                                                          [this](const juce::String& name) { saved.add(name); });
        // Set before open, so that no way of closing can miss the recorder. It counts the calls
        // and remembers which component the keyboard was returned for.
        dialog->handBack = [this](juce::Component& c)
        {
            ++handBacks;
            handedBackFor = &c;
        };
        dialog->open();
        drainMessages();
        // A window manager maps the dialog and gives it the keyboard in its own time.
        pumpUntil([this] { return dialog->nameField().hasKeyboardFocus(false); });
    }

    juce::TextButton& button(const juce::String& text)
    {
        for (auto* child : dialog->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*>(child); b != nullptr && b->getButtonText() == text)
                return *b;
        ADD_FAILURE() << "no button " << text;
        return *dynamic_cast<juce::TextButton*>(dialog->getChildComponent(0));
    }

    /** A real mouse click through the window that shows target. */
    void click(juce::Component& target)
    {
        // The events go into the native window's peer, not straight to the component, so hit
        // testing, modal blocking and focus changes run as for a real mouse. The centre is
        // therefore converted from the target to the screen and from there to the window.
        auto* peer = target.getPeer();
        ASSERT_NE(peer, nullptr);
        const auto centre =
            peer->globalToLocal(target.localPointToGlobal(target.getLocalBounds().getCentre().toFloat()));
        const auto now = juce::Time::getMillisecondCounter();
        auto source = juce::MouseInputSource::InputSourceType::mouse;
        // Move, press, release, with rising times: the first event has no button down and only
        // brings the pointer over the target.
        peer->handleMouseEvent(source, centre, {}, 0.0f, 0.0f, now);
        peer->handleMouseEvent(source, centre, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, now + 1);
        // Read between press and release, because the release can end the dialog, and with it the
        // focus this field is meant to record.
        focusAfterPress = juce::Component::getCurrentlyFocusedComponent();
        peer->handleMouseEvent(source, centre, {}, 0.0f, 0.0f, now + 2);
        drainMessages();
    }

    std::unique_ptr<HostWindow> host;
    std::unique_ptr<VizeziSavePresetDialog> dialog;
    juce::StringArray saved;
    int handBacks = 0;
    juce::Component* handedBackFor = nullptr;
    juce::Component* focusAfterPress = nullptr;
};
} // namespace

TEST_F(SaveDialogOnDisplay, ShowsItsTitleAndSelectsTheDefaultName)
{
    openDialog();
    EXPECT_EQ(dialog->getName(), "Save BUS preset");
    EXPECT_EQ(dialog->getAlertType(), juce::MessageBoxIconType::NoIcon);
    EXPECT_TRUE(dialog->isCurrentlyModal());
    EXPECT_TRUE(dialog->isOnDesktop());
    EXPECT_EQ(dialog->getNumButtons(), 2);
    EXPECT_EQ(button("SAVE").getCommandID(), 1);
    EXPECT_EQ(button("CANCEL").getCommandID(), 0);

    auto& field = dialog->nameField();
    EXPECT_EQ(field.getName(), "presetName");
    EXPECT_EQ(field.getText(), "My BUS preset");
    // All 13 characters of the default name are selected, which is what lets the first typed
    // letter replace it.
    EXPECT_EQ(field.getHighlightedRegion(), juce::Range<int>(0, 13));
    EXPECT_TRUE(field.hasKeyboardFocus(false));
    EXPECT_TRUE(rezazu::VizeziTextInput::isTextEntry(&field));

    // Typing replaces the whole text.
    field.keyPressed(juce::KeyPress('V', 0, 'V'));
    EXPECT_EQ(field.getText(), "V");
}

TEST_F(SaveDialogOnDisplay, OnlyTheNameFieldEverTakesTheKeyboard)
{
    openDialog();
    EXPECT_FALSE(dialog->getWantsKeyboardFocus());
    int buttons = 0;
    for (auto* child : dialog->getChildren())
        if (auto* b = dynamic_cast<juce::Button*>(child))
        {
            ++buttons;
            EXPECT_FALSE(b->getWantsKeyboardFocus()) << b->getButtonText();
            EXPECT_FALSE(b->getMouseClickGrabsKeyboardFocus()) << b->getButtonText();
            // The name field handles Return and Escape itself, as the next test shows, so neither
            // button may also claim them as a shortcut.
            for (const auto key : {juce::KeyPress::returnKey, juce::KeyPress::escapeKey})
                EXPECT_FALSE(b->isRegisteredForShortcut(juce::KeyPress(key))) << b->getButtonText();
        }
    EXPECT_EQ(buttons, 2);

    // A click on SAVE leaves the keyboard with the name field while the button is down.
    click(button("SAVE"));
    // The whole click is over by now, so the focus recorded during the press is compared. The
    // saved name shows that the click really worked the button.
    EXPECT_EQ(focusAfterPress, &dialog->nameField());
    EXPECT_EQ(saved, juce::StringArray("My BUS preset"));
}

TEST_F(SaveDialogOnDisplay, EveryWayOfEndingSavesOrCancelsAndHandsTheKeyboardBack)
{
    // Each action takes the fixture as an argument and looks up the dialog when it runs, because
    // the loop opens a new dialog for every case.
    const struct
    {
        const char* how;
        std::function<void(SaveDialogOnDisplay&)> act;
        bool saves;
    } cases[] = {
        {"Return in the field",
         [](auto& t) { t.dialog->nameField().keyPressed(juce::KeyPress(juce::KeyPress::returnKey)); }, true},
        {"Escape in the field",
         [](auto& t) { t.dialog->nameField().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); }, false},
        {"SAVE clicked", [](auto& t) { t.click(t.button("SAVE")); }, true},
        {"CANCEL clicked", [](auto& t) { t.click(t.button("CANCEL")); }, false},
        {"window close request", [](auto& t) { t.dialog->userTriedToCloseWindow(); }, false},
        {"a click on the editor", [](auto& t) { t.click(t.host->presetButton); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        saved.clear();
        handBacks = 0;
        openDialog();
        dialog->nameField().setText("Take " + juce::String(c.how), false);
        // The editor must be blocked while the dialog is up; the last case clicks on it in that
        // state and expects a cancel.
        EXPECT_TRUE(host->isCurrentlyBlockedByAnotherModalComponent());
        c.act(*this);
        drainMessages();
        EXPECT_EQ(saved, c.saves ? juce::StringArray("Take " + juce::String(c.how)) : juce::StringArray());
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(dialog->isCurrentlyModal());
        // Exactly once, whether saving or cancelling: two closing paths that both ran for one
        // action would count 2.
        EXPECT_EQ(handBacks, 1);
        EXPECT_EQ(handedBackFor, host.get());
    }
}

TEST_F(SaveDialogOnDisplay, TheNameIsPassedAsTyped)
{
    openDialog();
    // The dialog must not trim or replace characters; the writer does that, turning Drums: A/B
    // into Drums- A-B.
    dialog->nameField().setText("  Drums: A/B  ", false);
    dialog->nameField().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    drainMessages();
    EXPECT_EQ(saved, juce::StringArray("  Drums: A/B  "));
}

TEST_F(SaveDialogOnDisplay, ClosingTheEditorWhileOpenSavesNothing)
{
    openDialog();
    dialog->nameField().setText("Never", false);
    // Destroyed while still modal. The messages are handled afterwards so that a callback still
    // waiting would run now and show up in the checks; neither a save nor a hand-back may come
    // from it.
    dialog.reset(); // the editor's destructor
    drainMessages();
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(handBacks, 0);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F(SaveDialogOnDisplay, ADialogCancelledAtOnceDoesNotTakeTheKeyboard)
{
    dialog = std::make_unique<VizeziSavePresetDialog>(*host, "BUS", nullptr);
    dialog->handBack = [](juce::Component&) {};
    dialog->open();
    // Ends the dialog before a focus request left waiting by open could run; handling the messages
    // next gives such a request its chance to go wrong.
    dialog->exitModalState(0); // before the next turn of the message loop
    drainMessages();
    EXPECT_FALSE(dialog->nameField().hasKeyboardFocus(false));
}

TEST_F(SaveDialogOnDisplay, ASecondDialogStartsAfreshAndScalesWithTheEditor)
{
    openDialog();
    dialog->nameField().setText("Edited", false);
    dialog->nameField().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    drainMessages();
    openDialog("PRE"); // replaces the first, as the editor does
    EXPECT_EQ(dialog->getName(), "Save PRE preset");
    EXPECT_EQ(dialog->nameField().getText(), "My PRE preset");
    EXPECT_EQ(dialog->nameField().getHighlightedRegion(), juce::Range<int>(0, 13));
    dialog.reset();

    // The scale is the editor width over 1056, but not below 1: 1408 gives 4/3, while 800 would
    // give about 0.76 and stays at 1.
    const std::pair<int, float> sizes[] = {{1056, 1.0f}, {1408, 4.0f / 3.0f}, {1760, 5.0f / 3.0f}, {800, 1.0f}};
    for (const auto& [width, scale] : sizes)
    {
        host = std::make_unique<HostWindow>(width);
        VizeziSavePresetDialog sized(*host, "BUS", nullptr);
        EXPECT_FLOAT_EQ(sized.interfaceScale(), scale) << width;
        EXPECT_NEAR(sized.getDesktopScaleFactor(), scale * juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0e-6f)
            << width;
    }
}

TEST_F(SaveDialogOnDisplay, ItsWindowIsMadeCompleteWhenItOpensAndShownThere)
{
    for (const int width : {1056, 1408, 1760})
    {
        SCOPED_TRACE(width);
        // The old dialog goes before the host it refers to is replaced. The watch below is then
        // made before the new dialog, so that it is already there when the window is created.
        dialog.reset();
        host = std::make_unique<HostWindow>(width);
        ASSERT_TRUE(takeKeyboard(*host));
        x11::RootWatch rootWindow;
        dialog = std::make_unique<VizeziSavePresetDialog>(*host, "BUS", nullptr);
        EXPECT_FALSE(dialog->isOnDesktop()) << "no window before it opens";
        dialog->handBack = [](juce::Component&) {};
        dialog->open();
        expectShownWhereItWasMade(*dialog, rootWindow);
        const auto shown = serverGeometry(*dialog);
        const float scale = (float) width / 1056.0f;
        // Compares the X server's pixels with the dialog's own units times the scale. The
        // tolerance is one dialog unit, about 1.33 pixels at a width of 1408.
        EXPECT_NEAR((float) shown.width, (float) dialog->getWidth() * scale, scale) << "drawn at the editor's scale";
        x11::Geometry around;
        ASSERT_TRUE(x11::geometry(windowOf(*host), around));
        const float units = 2.0f * scale; // the framework centres it in the dialog's own units
        EXPECT_NEAR(shown.x + shown.width / 2, around.x + around.width / 2, units) << "centred over the editor";
        EXPECT_NEAR(shown.y + shown.height / 2, around.y + around.height / 2, units);
    }
}

TEST_F(SaveDialogOnDisplay, FromTheMenuToAFile)
{
    // An existing Vocal Bus would turn the new one into Vocal Bus 2, so the folders start empty.
    clearPresetFolders();
    auto processor = makeProcessor();
    DuzavuRevPresetManager manager(processor->parameters);

    // The editor's wiring: PRESET opens the menu, SAVE CURRENT AS... the dialog.
    auto showSavePresetDialog = [&]
    {
        // The fixture owns the dialog, so it stays open after this callback returns; a local one
        // would close at once.
        dialog = std::make_unique<VizeziSavePresetDialog>(
            *host, manager.rules().kind, rezazu::VizeziPresetWriter::saveCallback(*processor, manager.rules()));
        dialog->open();
    };
    VizeziPresetMenu::show(*host, host->presetButton, *processor, manager, rezazu::bus::factoryPresets,
                           rezazu::bus::factoryPresets.size(), showSavePresetDialog);
    drainMessages();
    EXPECT_TRUE(host->presetButton.getToggleState());
    // Returns true only if a menu was open, so this also proves that the menu appeared. The button
    // is checked after the messages have been handled, since the dismissal is reported through
    // them.
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    drainMessages();
    EXPECT_FALSE(host->presetButton.getToggleState()) << "dismissed: the button goes off";

    // The same road the menu's SAVE CURRENT AS... takes.
    VizeziPresetMenu::resultHandler(*host, host->presetButton,
                                    VizeziPresetMenu::makeTarget(*processor, manager, rezazu::bus::factoryPresets,
                                                                 rezazu::bus::factoryPresets.size()),
                                    {}, showSavePresetDialog)(VizeziPresetMenu::saveCurrentId);
    // The menu's handler was called directly with the save id, so no item has to be clicked; it
    // opens the dialog through the callback.
    drainMessages();
    ASSERT_NE(dialog, nullptr);
    // V replaces the selected default name and the rest goes in at the caret after it, giving
    // Vocal Bus.
    dialog->nameField().keyPressed(juce::KeyPress('V', 0, 'V'));
    dialog->nameField().insertTextAtCaret("ocal Bus");
    dialog->nameField().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    drainMessages();

    EXPECT_TRUE(exactFile(DuzavuRevPresetManager::rules().folder(), "Vocal Bus.duzavurev").existsAsFile());
    EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(processor->parameters.state, "user", "Vocal Bus"));
    clearPresetFolders();
}
