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

TEST(BusEditorOnDisplay, EscapeInAWindowTheEditorDoesNotOwnClosesTheOptionsPage)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    rezazu::test::expectEscapeInAnOuterWindowClosesThePage<DuzavuRevAudioProcessorEditor>(
        [] { return rezazu::test::makeProcessor(); },
        [](const DuzavuRevAudioProcessorEditor& editor) { return editor.isOptionsVisible(); });
}

TEST(BusEditorOnDisplay, TheStandaloneWindowStaysOnItsDisplayWhenItGrows)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    rezazu::test::settingsFile().deleteFile();
    rezazu::test::expectTheStandaloneWindowStaysOnItsDisplay<DuzavuRevAudioProcessorEditor>(
        [] { return rezazu::test::makeProcessor(); }, juce::AudioProcessor::wrapperType_VST3);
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

TEST(BusEditorOnDisplay, AClickOrKeyReadWithAnAnswerReachesTheEditorAtItsTick)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    if (rezazu::test::haveWindowManager())
        GTEST_SKIP() << "for a bare display: a window manager takes a click first";
    rezazu::test::expectInputReadWithAnAnswerToReachTheEditor<DuzavuRevAudioProcessorEditor>(
        [] { return rezazu::test::makeProcessor(); },
        [](const DuzavuRevAudioProcessorEditor& editor) { return editor.isOptionsVisible(); });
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

// On a desktop, where a window manager frames the windows and moves the
// keyboard focus itself (the runs under one; without one these skip).
TEST(BusEditorOnDesktop, TheStandaloneKeepsTheKeyboard)
{
    if (!rezazu::test::haveWindowManager())
        GTEST_SKIP() << "needs a window manager";
    rezazu::test::expectTheStandaloneKeepsTheKeyboardOnADesktop<DuzavuRevAudioProcessorEditor>(
        [] { return rezazu::test::makeProcessor(); },
        [](const DuzavuRevAudioProcessorEditor& editor) { return editor.isOptionsVisible(); });
}

TEST(BusEditorOnDesktop, InsideAHostAClickHandsTheKeyboardToTheHostsWindow)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    rezazu::test::expectTheHostGetsTheKeyboardBack<DuzavuRevAudioProcessorEditor>(
        [] { return rezazu::test::makeProcessor(); },
        [](const DuzavuRevAudioProcessorEditor& editor) { return editor.isOptionsVisible(); },
        juce::AudioProcessor::wrapperType_VST3);
}

TEST(BusEditorOnDesktop, DialogsAndEditorsOpenAndCloseAtAnySpeedWithoutAnXError)
{
    if (!rezazu::test::haveWindowManager())
        GTEST_SKIP() << "needs a window manager";
    rezazu::test::testHome(); // the preset folder is inside the program's private home
    rezazu::test::expectDialogsAndEditorsToOpenAndCloseWithoutAnXError<DuzavuRevAudioProcessorEditor>(
        [] { return rezazu::test::makeProcessor(); }, juce::AudioProcessor::wrapperType_VST3,
        DuzavuRevPresetManager::rules().folder());
}
} // namespace
