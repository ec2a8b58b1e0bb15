// The preset alerts as the editors show them (the framework's alert boxes)
// on a real display: complete before they go on the desktop, clicked on
// their buttons where the X server has them, with the answers the preset
// menu reads. Needs a display (xvfb-run, with and without a window
// manager); skipped without one.
#include "DisplayTestSupport.h"

#include "presets/PresetAlerts.h"

using namespace rezazu::test;

namespace
{
class PresetAlertsOnDisplay : public ::testing::Test
{
public:
    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_SKIP() << "needs a display";
        editor.setSize(1056, 510);
        editor.setTopLeftPosition(40, 40);
        editor.addToDesktop(0);
        editor.setVisible(true);
        ASSERT_TRUE(takeKeyboard(editor));
    }
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        drainMessages();
        editor.removeFromDesktop();
        drainMessages();
    }

    juce::Component editor;
};

/** The foremost modal alert box. */
juce::AlertWindow* shownAlert()
{
    return dynamic_cast<juce::AlertWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(0));
}
} // namespace

TEST_F(PresetAlertsOnDisplay, WarningsAndQuestionsAreCompleteWhenShownAndAnswerByTheirButtons)
{
    const auto alerts = rezazu::VizeziPresetAlerts::system();
    const struct
    {
        const char* what;
        bool question;
        const char* pressed;
        int answer; // -1: nothing is asked
    } cases[] = {
        {"a warning, OK", false, "OK", -1},
        {"a question, the first button", true, "Delete", 1},
        {"a question, the second button", true, "Cancel", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        x11::RootWatch rootWindow;
        int answered = -2;
        if (c.question)
            alerts.ask(&editor, "Delete preset?", "Vocal Bus", "Delete", "Cancel",
                       [&](int result) { answered = result; });
        else
            alerts.warn("Preset could not be saved", "The folder is read-only.");
        juce::Component::SafePointer<juce::AlertWindow> box(shownAlert());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getName(), c.question ? "Delete preset?" : "Preset could not be saved");
        EXPECT_EQ(box->getAlertType(), juce::MessageBoxIconType::WarningIcon);
        ASSERT_EQ(box->getNumButtons(), c.question ? 2 : 1);
        expectShownWhereItWasMade(*box, rootWindow);

        auto* button = dialogButton(*box, c.pressed);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(clickPresses(*box, *button));
        EXPECT_TRUE(pumpUntil([&] { return box == nullptr; })) << "the box ends and is deleted";
        EXPECT_EQ(answered, c.question ? c.answer : -2);
    }
}
