// The editor in a real window on an X display (xvfb-run): the fit to the real
// display, Escape travelling from the window's peer (its own window, and a
// window around it that it does not own: the Standalone's, a host's), the
// window of the Standalone kept on the display when the size changes, the
// save dialog closed with the editor, several editors at once. Skipped
// without a display.
#include "DisplayTestSupport.h"
#include "EditorTestSupport.h"
#include "UiTestSupport.h"

#include <bus/processor/PresetManager.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::test::drainMessages;
using rezazu::test::haveDisplay;

struct Window : rezazu::test::EditorWindow<DuzavuRevAudioProcessor, DuzavuRevAudioProcessorEditor>
{
    explicit Window(juce::Point<int> position = {40, 40})
        : EditorWindow(rezazu::test::makeProcessor(), position)
    {
    }
};

TEST(BusEditorOnDisplay, FitsTheRealDisplayAndKeepsTheStoredChoice)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    rezazu::test::settingsFile().deleteFile();
    Window w;
    ASSERT_NE(w.editor->getPeer(), nullptr);
    w.editor->getOptions().onSize(2);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint({40, 40});
    ASSERT_NE(display, nullptr);
    const bool largeFits = display->userArea.getWidth() - 24 >= 1760 && display->userArea.getHeight() - 48 >= 850;
    EXPECT_EQ(w.editor->getWidth(), largeFits ? 1760 : 1408);
    EXPECT_EQ(rezazu::test::storedSetting("interfaceSize"), 2);
    // Ticks on the same display leave the window alone.
    const auto before = w.editor->getBounds();
    for (int i = 0; i < 5; ++i)
        w.editor->timerCallback();
    EXPECT_EQ(w.editor->getBounds(), before);
}

TEST(BusEditorOnDisplay, EscapeFromTheWindowClosesTheOptionsPage)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    Window w;
    auto* peer = w.editor->getPeer();
    ASSERT_NE(peer, nullptr);
    w.editor->getOptionsButton().onClick();
    ASSERT_TRUE(w.editor->isOptionsVisible());
    // The keyboard policy keeps the focus off the editor's children; the key
    // reaches the editor through its window as a host delivers it.
    drainMessages();
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(w.editor->isOptionsVisible());
    EXPECT_FALSE(w.editor->getOptionsButton().getToggleState());
}

// The keyboard policy keeps the focus off the editor, so a key the window
// system delivers to the window around it goes to that window's top-level
// component; Escape must still close the page, and other keys go on.
TEST(BusEditorOnDisplay, EscapeInAWindowTheEditorDoesNotOwnClosesTheOptionsPage)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    for (const bool application : {true, false})
    {
        SCOPED_TRACE(application ? "the Standalone's window" : "a host's window");
        auto processor = rezazu::test::makeProcessor();
        auto editor = std::make_unique<DuzavuRevAudioProcessorEditor>(*processor);
        {
            rezazu::test::OuterWindow outer(*editor, application, {40, 40});
            editor->getOptionsButton().triggerClick();
            drainMessages();
            ASSERT_TRUE(editor->isOptionsVisible());
            EXPECT_FALSE(editor->hasKeyboardFocus(true));

            EXPECT_FALSE(outer.press(juce::KeyPress('a'))) << "a key the editor does not use goes on";
            EXPECT_FALSE(outer.press(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
            EXPECT_TRUE(editor->isOptionsVisible());
            EXPECT_TRUE(outer.press(juce::KeyPress(juce::KeyPress::escapeKey)));
            EXPECT_FALSE(editor->isOptionsVisible());
            EXPECT_FALSE(editor->getOptionsButton().getToggleState());
            EXPECT_FALSE(editor->hasKeyboardFocus(true)) << "the keyboard stays with the window";
            EXPECT_FALSE(outer.press(juce::KeyPress(juce::KeyPress::escapeKey))) << "page closed: passed on";
        }
        editor = nullptr;
        drainMessages();
    }
}

// A size change keeps the window's top-left corner; in the Standalone, where
// the window is the editor's own, the window then moves back onto its display
// when it would run off it. Inside a host the host places the window.
TEST(BusEditorOnDisplay, TheStandaloneWindowStaysOnItsDisplayWhenItGrows)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    rezazu::test::settingsFile().deleteFile();
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    const auto area = display->userArea;
    ASSERT_GE(area.getWidth(), 1760 + 24) << "the virtual screen is large enough for XL";
    ASSERT_GE(area.getHeight(), 850 + 48);
    const juce::Point<int> start{area.getX() + 255, area.getY() + area.getHeight() - 700};
    for (const bool standalone : {true, false})
    {
        SCOPED_TRACE(standalone ? "Standalone" : "in a host");
        auto processor = rezazu::test::madeAs(standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                         : juce::AudioProcessor::wrapperType_VST3,
                                              [] { return rezazu::test::makeProcessor(); });
        auto editor = std::make_unique<DuzavuRevAudioProcessorEditor>(*processor);
        {
            rezazu::test::OuterWindow outer(*editor, standalone, start);
            auto& window = outer.window();
            ASSERT_EQ(window.getPosition(), start);
            editor->getOptions().onSize(2);
            drainMessages();
            EXPECT_EQ(editor->getWidth(), 1760);
            if (standalone)
            {
                EXPECT_TRUE(area.contains(window.getScreenBounds())) << window.getScreenBounds().toString();
                EXPECT_EQ(window.getBottom(), area.getBottom()) << "moved by no more than needed";
                EXPECT_EQ(window.getRight(), area.getRight());
            }
            else
            {
                EXPECT_EQ(window.getPosition(), start) << "the host places its window";
            }
            // Back to S: the window stays where it was put.
            const auto before = window.getPosition();
            editor->getOptions().onSize(0);
            drainMessages();
            EXPECT_EQ(window.getPosition(), before);
        }
        editor = nullptr;
        drainMessages();
    }
}

TEST(BusEditorOnDisplay, ClosingWithTheSaveDialogOpenSavesNothing)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    rezazu::test::testHome(); // the folder below is inside the private home
    const auto folder = DuzavuRevPresetManager::rules().folder();
    const int before = folder.getNumberOfChildFiles(juce::File::findFiles);
    {
        Window w;
        w.editor->showSavePresetDialog();
        drainMessages();
        auto* dialog = w.editor->getSavePresetDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isCurrentlyModal(false));
        EXPECT_EQ(dialog->nameField().getText(), "My BUS preset");

        // A second SAVE CURRENT AS... replaces the first dialog, which saves nothing.
        w.editor->showSavePresetDialog();
        drainMessages();
        EXPECT_NE(w.editor->getSavePresetDialog(), nullptr);
    }
    drainMessages();
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), before);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST(BusEditorOnDisplay, SeveralEditorsAtOnce)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    rezazu::test::settingsFile().deleteFile();
    std::vector<std::unique_ptr<Window>> windows;
    for (int i = 0; i < 4; ++i)
        windows.push_back(std::make_unique<Window>(juce::Point<int>(20 + 40 * i, 20 + 40 * i)));
    for (int tick = 0; tick < 10; ++tick)
        for (auto& w : windows)
        {
            w->processor->outputPeakLeft.store(0.1f * (float) (tick + 1));
            w->editor->timerCallback();
        }
    drainMessages();
    for (auto& w : windows)
    {
        EXPECT_EQ(w->editor->getWidth(), 1408);
        EXPECT_GT(w->editor->getOutputPeakLevels()[0], 0.5f);
    }
    // Closed in another order than opened.
    windows.erase(windows.begin() + 1);
    windows.erase(windows.begin());
    windows.clear();
}
} // namespace
