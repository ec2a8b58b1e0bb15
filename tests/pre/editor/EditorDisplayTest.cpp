// The PRE editor in a real window on an X display (xvfb-run): clicks and keys
// travel from the window's peer as a host delivers them: CLOSE over the
// TEXTURE knob, a drag on the low-cut slider, Escape (in its own window and
// in a window around it that it does not own: the Standalone's, a host's),
// MIX LINK while not connected dropping the console list down; the window of
// the Standalone kept on the display when the size changes; several editors
// at once. Skipped without a display.
#include "DisplayTestSupport.h"
#include "EditorTestSupport.h"
#include "UiTestSupport.h"

#include <pre/processor/PresetManager.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::test::drainMessages;
using rezazu::test::haveDisplay;

/** The editor in a window of its own, and the pointer as the window system
    reports it. */
struct Window : rezazu::test::EditorWindow<RozuraZurAudioProcessor, RozuraZurAudioProcessorEditor>
{
    explicit Window(juce::Point<int> position = {40, 40})
        : EditorWindow(rezazu::test::makePre(), position)
    {
    }

    /** The pointer moves to a point of the editor, presses, moves on (a
        drag when `to` differs) and releases, as the window system reports it. */
    void press(juce::Point<int> from, juce::Point<int> to, bool drain = true)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE(peer, nullptr);
        auto source = juce::Desktop::getInstance().getMainMouseSource().getType();
        auto t = juce::Time::currentTimeMillis();
        const auto down = juce::ModifierKeys::leftButtonModifier;
        peer->handleMouseEvent(source, from.toFloat(), {}, 0.0f, 0.0f, t++);
        peer->handleMouseEvent(source, from.toFloat(), down, 0.0f, 0.0f, t++);
        for (int k = 1; k <= 4; ++k)
            peer->handleMouseEvent(source, (from + (to - from) * k / 4).toFloat(), down, 0.0f, 0.0f, t++);
        peer->handleMouseEvent(source, to.toFloat(), {}, 0.0f, 0.0f, t++);
        if (drain)
            drainMessages();
    }
};

TEST(PreEditorOnDisplay, ClickOnCloseOverTheTextureKnobClosesTheDetailsPage)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    Window w;
    auto& e = *w.editor;
    const float textureBefore = rezazu::test::getParameter(*w.processor, "texture");
    e.getOptionsButton().triggerClick();
    drainMessages();
    ASSERT_TRUE(e.isDetailsShown());
    const auto close = e.getLocalArea(&e.getOptions(), e.getOptions().closeButton.getBounds());
    const auto overlap = close.getIntersection(e.getKnobs()[3].getBounds());
    ASSERT_FALSE(overlap.isEmpty());
    w.press(overlap.getCentre(), overlap.getCentre());
    EXPECT_FALSE(e.isDetailsShown());
    EXPECT_FALSE(e.getOptionsButton().getToggleState());
    EXPECT_EQ(rezazu::test::getParameter(*w.processor, "texture"), textureBefore);

    // The knob still turns when dragged elsewhere.
    e.getOptionsButton().triggerClick();
    drainMessages();
    const auto knob = e.getKnobs()[3].getBounds().getCentre();
    w.press(knob, knob - juce::Point<int>(0, 60));
    EXPECT_GT(rezazu::test::getParameter(*w.processor, "texture"), textureBefore);
    EXPECT_TRUE(e.isDetailsShown());
}

TEST(PreEditorOnDisplay, DraggingTheLowCutTakesOverALegacyChoice)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    Window w;
    auto& p = *w.processor;
    rezazu::test::setParameter(p, "lowcut", 4.0f);
    rezazu::test::setParameter(p, "lowcutenabled", 0.0f);
    w.editor->timerCallback();
    drainMessages();
    const auto track = w.editor->getLook().utilityTrack(w.editor->getLowCutFrequencySlider());
    const auto origin = w.editor->getLowCutFrequencySlider().getPosition();
    const auto from = origin + track.getCentre().toInt();
    w.press(from, from + juce::Point<int>(40, 0));
    EXPECT_EQ(rezazu::test::getParameter(p, "lowcutenabled"), 1.0f);
    EXPECT_EQ(rezazu::test::getParameter(p, "lowcut"), 0.0f);
}

TEST(PreEditorOnDisplay, EscapeFromTheWindowClosesTheDetailsPage)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    Window w;
    auto* peer = w.editor->getPeer();
    ASSERT_NE(peer, nullptr);
    w.editor->getOptionsButton().triggerClick();
    drainMessages();
    ASSERT_TRUE(w.editor->isDetailsShown());
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(w.editor->isDetailsShown());
    EXPECT_FALSE(w.editor->getOptionsButton().getToggleState());
}

TEST(PreEditorOnDisplay, EscapeInAWindowTheEditorDoesNotOwnClosesTheDetailsPage)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    rezazu::test::expectEscapeInAnOuterWindowClosesThePage<RozuraZurAudioProcessorEditor>(
        [] { return rezazu::test::makePre(); },
        [](const RozuraZurAudioProcessorEditor& editor) { return editor.isDetailsShown(); });
}

TEST(PreEditorOnDisplay, AClickOrKeyReadWithAnAnswerReachesTheEditorAtItsTick)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    if (rezazu::test::haveWindowManager())
        GTEST_SKIP() << "for a bare display: a window manager takes a click first";
    rezazu::test::expectInputReadWithAnAnswerToReachTheEditor<RozuraZurAudioProcessorEditor>(
        [] { return rezazu::test::makePre(); },
        [](const RozuraZurAudioProcessorEditor& editor) { return editor.isDetailsShown(); });
}

TEST(PreEditorOnDisplay, TheStandaloneWindowStaysOnItsDisplayWhenItGrows)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    rezazu::test::settingsFile().deleteFile();
    rezazu::test::expectTheStandaloneWindowStaysOnItsDisplay<RozuraZurAudioProcessorEditor>(
        [] { return rezazu::test::makePre(); }, juce::AudioProcessor::wrapperType_LV2);
}

TEST(PreEditorOnDisplay, MixLinkWhileNotConnectedDropsTheConsoleListDown)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    Window w;
    auto& e = *w.editor;
    const auto mixLink = e.getMixLinkButton().getBounds().getCentre();
    // Looked at right after the click: on a bare X server without a window
    // manager a menu may lose its focus test on its next timer.
    w.press(mixLink, mixLink, false);
    EXPECT_FALSE(e.getMixLinkButton().getToggleState());
    EXPECT_TRUE(e.isDetailsShown());
    auto* selector = e.getOptions().getSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_TRUE(selector->isPopupActive());
    selector->hidePopup();
    drainMessages();
}

TEST(PreEditorOnDisplay, PresetOpensTheMenuAndClosingWithTheSaveDialogOpenSavesNothing)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    rezazu::test::testHome(); // the preset folder below is inside the program's private home
    const auto folder = RozuraZurPresetManager::rules().folder();
    const int before = folder.getNumberOfChildFiles(juce::File::findFiles);
    {
        Window w;
        const auto preset = w.editor->getPresetButton().getBounds().getCentre();
        w.press(preset, preset, false);
        EXPECT_TRUE(w.editor->getPresetButton().getToggleState());
        EXPECT_GE(juce::PopupMenu::dismissAllActiveMenus() ? 1 : 0, 1);
        drainMessages();

        w.editor->showSavePresetDialog();
        drainMessages();
        auto* dialog = w.editor->getSavePresetDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isCurrentlyModal(false));
        EXPECT_EQ(dialog->nameField().getText(), "My PRE preset");
    }
    drainMessages();
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), before);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST(PreEditorOnDisplay, SeveralEditorsAtOnce)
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
            w->processor->meterLevels[1].store(0.1f * (float) (tick + 1));
            w->editor->timerCallback();
        }
    drainMessages();
    for (auto& w : windows)
    {
        EXPECT_EQ(w->editor->getWidth(), 1408);
        EXPECT_GT(w->editor->getMeterDisplays()[1], 0.9f);
        EXPECT_EQ(w->editor->getConsoleStatus().getText(), "CONNECT IN BUS");
    }
    // Closed in another order than opened.
    windows.erase(windows.begin() + 1);
    windows.erase(windows.begin());
    windows.clear();
}

// On a desktop, where a window manager frames the windows and moves the
// keyboard focus itself (the runs under one; without one these skip).
TEST(PreEditorOnDesktop, TheStandaloneKeepsTheKeyboard)
{
    if (!rezazu::test::haveWindowManager())
        GTEST_SKIP() << "needs a window manager";
    rezazu::test::expectTheStandaloneKeepsTheKeyboardOnADesktop<RozuraZurAudioProcessorEditor>(
        [] { return rezazu::test::makePre(); },
        [](const RozuraZurAudioProcessorEditor& editor) { return editor.isDetailsShown(); });
}

TEST(PreEditorOnDesktop, InsideAHostAClickHandsTheKeyboardToTheHostsWindow)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    rezazu::test::expectTheHostGetsTheKeyboardBack<RozuraZurAudioProcessorEditor>(
        [] { return rezazu::test::makePre(); },
        [](const RozuraZurAudioProcessorEditor& editor) { return editor.isDetailsShown(); },
        juce::AudioProcessor::wrapperType_VST3);
}

TEST(PreEditorOnDesktop, DialogsAndEditorsOpenAndCloseAtAnySpeedWithoutAnXError)
{
    if (!rezazu::test::haveWindowManager())
        GTEST_SKIP() << "needs a window manager";
    rezazu::test::testHome(); // the preset folder is inside the program's private home
    rezazu::test::expectDialogsAndEditorsToOpenAndCloseWithoutAnXError<RozuraZurAudioProcessorEditor>(
        [] { return rezazu::test::makePre(); }, juce::AudioProcessor::wrapperType_VST3,
        RozuraZurPresetManager::rules().folder());
}
} // namespace
