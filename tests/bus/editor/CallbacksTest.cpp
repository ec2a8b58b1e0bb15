// The editor's handlers: help and language round trip, options page,
// console, main page buttons, presets, and closing while panels are open.
#include "EditorTestSupport.h"
#include "UiTestSupport.h"

#include <ui/console/ConnectPanel.h>

#include <gtest/gtest.h>

namespace
{
using rezazu::test::drainMessages;
using rezazu::test::EditorRig;
using rezazu::test::HostNotices;
using rezazu::test::setParameter;

// Depth-first search below parent, which is not tested itself. Each child is tried before its own
// subtree, so the first match in that order wins when several fit. Returns nullptr when nothing
// fits. The pointer is only borrowed: the component tree still owns the result, so it dangles once
// that component is deleted.
template <typename T>
T* findChild(juce::Component& parent, std::function<bool(T&)> wanted)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<T*>(child); typed != nullptr && wanted(*typed))
            return typed;
        if (auto* found = findChild<T>(*child, wanted))
            return found;
    }
    return nullptr;
}

// The text must match exactly, including case, and the result is nullptr if no button carries it.
// Capturing text by reference is fine because the search ends before this function returns.
juce::Button* buttonWithText(juce::Component& parent, const juce::String& text)
{
    return findChild<juce::Button>(parent, [&text](juce::Button& b) { return b.getButtonText() == text; });
}

TEST(BusEditorCallbacks, HelpButtonSwitchesHelpAndTellsTheHost)
{
    EditorRig rig;
    HostNotices notices(*rig.processor);
    auto& e = *rig.editor;
    e.getHelpButton().onClick();
    EXPECT_TRUE(rig.processor->followHelp.load());
    EXPECT_TRUE(e.getHelpButton().getToggleState());
    EXPECT_TRUE(e.getFlyingHelp().isActive());
    // The count is never reset, so the second click below is expected to bring it to 2: one notice
    // per switch, in either direction.
    EXPECT_EQ(notices.count, 1);
    rig.tick();
    EXPECT_TRUE(e.getHelpButton().getToggleState()) << "the tick keeps it";

    e.getHelpButton().onClick();
    EXPECT_FALSE(rig.processor->followHelp.load());
    EXPECT_FALSE(e.getHelpButton().getToggleState());
    EXPECT_FALSE(e.getFlyingHelp().isActive());
    EXPECT_EQ(notices.count, 2);
}

TEST(BusEditorCallbacks, LanguageRoundTrip)
{
    EditorRig rig;
    HostNotices notices(*rig.processor);
    auto& box = rig.editor->getOptions().helpLanguageBox;
    int changes = 0;
    // The init-capture copies the editor's own handler before the assignment replaces it.
    // Capturing box.onChange by reference instead would make the wrapper call itself without end.
    box.onChange = [&, previous = box.onChange]
    {
        ++changes;
        previous();
    };
    // Box ids run one above the language index, since a JUCE combo box keeps id 0 for "nothing
    // selected". Id 3 is therefore language 2 in the processor and in the help layer.
    box.setSelectedId(3, juce::sendNotificationSync); // FR
    EXPECT_EQ(rig.processor->helpLanguage.load(), 2);
    EXPECT_EQ(box.getSelectedId(), 3);
    EXPECT_EQ(rig.editor->getFlyingHelp().getLanguage(), 2);
    EXPECT_EQ(changes, 1) << "no loop of notifications";
    EXPECT_EQ(notices.count, 1);
    rig.tick();
    EXPECT_EQ(rig.editor->getFlyingHelp().getLanguage(), 2);
    EXPECT_EQ(box.getSelectedId(), 3);
}

TEST(BusEditorCallbacks, MeterViewCyclesThroughThreePages)
{
    EditorRig rig;
    // The view starts at page 0, so the third click wraps from 2 back to 0 and the fourth shows
    // that the cycle goes on.
    const int expected[] = {1, 2, 0, 1};
    for (int next : expected)
    {
        rig.editor->getMeterViewButton().onClick();
        EXPECT_EQ((int) rig.parameter("meterview"), next);
    }
}

TEST(BusEditorCallbacks, ScoreboardResetEmptiesHoldsAndClearsTheProcessorsReadouts)
{
    EditorRig rig;
    auto& p = *rig.processor;
    p.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> loud(2, 512);
    juce::MidiBuffer midi;
    // Twenty blocks of 512 samples are about 213 ms at 48 kHz. The sine is written afresh each
    // time because processBlock overwrites the buffer.
    for (int b = 0; b < 20; ++b)
    {
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                loud.setSample(c, i, 0.5f * std::sin(0.05f * (float) i));
        p.processBlock(loud, midi);
    }
    // The peak holds belong to the editor and are filled by its ticks, so without these there
    // would be nothing for the reset to empty.
    rig.tick(10);
    ASSERT_GT(rig.editor->getOutputPeakHolds()[0], 0.01f);
    // Silence until the chain's delay has passed: MAX PEAK still holds.
    juce::AudioBuffer<float> silence(2, 512);
    silence.clear();
    for (int b = 0; b < 100; ++b)
    {
        silence.clear(); // the block is processed in place
        p.processBlock(silence, midi);
    }
    // A hundred silent blocks, about 1.07 s, have not pulled the maximum down, so the later fall
    // to -90 dB or less has to come from the reset.
    ASSERT_GT(p.maxPeakDb.load(), -20.0f);

    // The reset works in two steps. The click empties the editor's holds at once but only raises a
    // request flag for the processor, which clears its readout and the flag in its next
    // processBlock. That block is silent so that it cannot set a new maximum.
    rig.editor->getScoreboardResetButton().onClick();
    EXPECT_EQ(rig.editor->getOutputPeakHolds()[0], 0.0f);
    EXPECT_EQ(rig.editor->getInputPeakHolds()[1], 0.0f);
    EXPECT_TRUE(p.meterResetRequest.load());

    silence.clear();
    p.processBlock(silence, midi);
    EXPECT_FALSE(p.meterResetRequest.load());
    EXPECT_LE(p.maxPeakDb.load(), -90.0f);
    p.releaseResources();
}

TEST(BusEditorCallbacks, CharacterButtonsFormARadioGroup)
{
    EditorRig rig;
    auto& buttons = rig.editor->getCharacterButtons();
    // The synchronous notification runs the click handler before the call returns, so the
    // parameter can be read on the next line. JUCE switches off the other buttons of a radio group
    // when one is turned on.
    buttons[1].setToggleState(true, juce::sendNotificationSync); // a click on IRON
    EXPECT_EQ((int) rig.parameter("character"), 1);
    EXPECT_FALSE(buttons[0].getToggleState());
    EXPECT_TRUE(buttons[1].getToggleState());
    EXPECT_FALSE(buttons[2].getToggleState());
    buttons[2].setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ((int) rig.parameter("character"), 2);
    EXPECT_FALSE(buttons[1].getToggleState());
}

TEST(BusEditorCallbacks, OptionsPageHidesTheMainPageAndBringsItBack)
{
    EditorRig rig;
    auto& e = *rig.editor;
    std::vector<juce::Component*> mainPage{&e.getSweetButton(),      &e.getMeterViewButton(),
                                           &e.getLevelMatchButton(), &e.getScoreboardResetButton(),
                                           &e.getCompareStrip(),     &e.getCharacterButtons()[0]};
    for (auto& knob : e.getKnobs())
        mainPage.push_back(&knob);
    const std::vector<juce::Component*> header{&e.getOptionsButton(), &e.getHelpButton(),    &e.getAliveButton(),
                                               &e.getPresetButton(),  &e.getMixLinkButton(), &e.getProductMenuButton()};

    e.getOptionsButton().onClick();
    EXPECT_TRUE(e.isOptionsVisible());
    EXPECT_TRUE(e.getOptions().isVisible());
    EXPECT_TRUE(e.getOptionsButton().getToggleState());
    for (auto* c : mainPage)
        EXPECT_FALSE(c->isVisible()) << c->getName();
    for (auto* c : header)
        EXPECT_TRUE(c->isVisible()) << c->getName();
    // JUCE paints children in list order, so the last child is the one in front.
    EXPECT_EQ(e.getChildren().getLast(), &e.getOptions()) << "the page comes to the front";

    e.getOptions().closeButton.onClick();
    EXPECT_FALSE(e.isOptionsVisible());
    EXPECT_FALSE(e.getOptions().isVisible());
    EXPECT_FALSE(e.getOptionsButton().getToggleState());
    for (auto* c : mainPage)
        EXPECT_TRUE(c->isVisible()) << c->getName();
}

TEST(BusEditorCallbacks, IntroductionFromTheOptionsPageClosesItFirst)
{
    EditorRig rig;
    auto& e = *rig.editor;
    e.showDetailsMenu();
    e.getOptions().introButton.onClick();
    EXPECT_FALSE(e.isOptionsVisible());
    EXPECT_TRUE(e.getFlyingHelp().isTourRunning());
    EXPECT_TRUE(e.getKnobs()[0].isVisible());
    e.getFlyingHelp().endTour();
}

TEST(BusEditorCallbacks, QualityAndBreatheHandlersSetTheParametersAndLamps)
{
    EditorRig rig;
    auto& o = rig.editor->getOptions();
    // The handlers are called directly rather than through the buttons, so the lamps checked below
    // can only have been lit by the handlers. The index is the parameter value: choice 2 lights
    // button 2.
    o.onRealtimeQuality(2);
    o.onBounceQuality(0);
    o.onBreathe(2);
    EXPECT_EQ((int) rig.parameter("realtimeQuality"), 2);
    EXPECT_EQ((int) rig.parameter("bounceQuality"), 0);
    EXPECT_EQ((int) rig.parameter("breathe"), 2);
    EXPECT_TRUE(o.realtimeButtons[2].getToggleState());
    EXPECT_TRUE(o.bounceButtons[0].getToggleState());
    EXPECT_TRUE(o.breatheButtons[2].getToggleState());
    o.onRealtimeQuality(9);
    EXPECT_EQ((int) rig.parameter("realtimeQuality"), 2) << "clamped";

    o.onResetMeters();
    // No audio block runs in this test, so the request is still pending when it is read.
    EXPECT_TRUE(rig.processor->meterResetRequest.load());
}

TEST(BusEditorCallbacks, ToneControlsAreAttached)
{
    EditorRig rig;
    auto& o = rig.editor->getOptions();
    o.preDriveSlider.setValue(12.0, juce::sendNotificationSync);
    EXPECT_NEAR(rig.parameter("predrive"), 12.0f, 1e-4f);
    o.sweetAmountSlider.setValue(150.0, juce::sendNotificationSync);
    EXPECT_NEAR(rig.parameter("sweetamount"), 150.0f, 1e-4f);
}

TEST(BusEditorCallbacks, ConsoleSelectionSelectsAndTellsTheHost)
{
    EditorRig rig;
    HostNotices notices(*rig.processor);
    auto* selector = rig.editor->getOptions().getSelector();
    ASSERT_NE(selector, nullptr);
    const auto before = rig.processor->connection.consoleId.load();
    // Item 2 must yield a fresh console id, and item 1 below must bring back 0, the id that means
    // no connection.
    selector->setSelectedId(2, juce::sendNotificationSync); // "New separate console"
    const auto after = rig.processor->connection.consoleId.load();
    EXPECT_NE(after, before);
    EXPECT_NE(after, 0u);
    EXPECT_GE(notices.count, 1);
    selector->setSelectedId(1, juce::sendNotificationSync); // "Not connected"
    EXPECT_EQ(rig.processor->connection.consoleId.load(), 0u);
}

TEST(BusEditorCallbacks, ClosingWithTheConnectPanelOpenThenApplyChangesNothing)
{
    EditorRig rig;
    // Stands in as the parent of the call-out, so the panel can be found by searching here and is
    // not a child of the editor.
    juce::Component holder;
    holder.setSize(1400, 800);
    rig.editor->getCompareStrip().callOutParent = &holder;
    setParameter(*rig.processor, "mixlink", 0.0f);
    auto* connect = buttonWithText(rig.editor->getCompareStrip(), "CONNECT");
    ASSERT_NE(connect, nullptr);
    connect->onClick();
    auto* panel = findChild<rezazu::console::ConnectPanel>(holder, [](auto&) { return true; });
    ASSERT_NE(panel, nullptr);
    // Becomes null if the panel is deleted along with the editor. The raw panel pointer may be
    // used only after checking this one.
    juce::Component::SafePointer<juce::Component> panelAlive(panel);

    // Both outcomes are accepted: the panel goes with the editor, or it stays open and its APPLY
    // button is pressed with no editor behind it.
    rig.editor = nullptr;
    if (panelAlive != nullptr)
    {
        auto* apply = buttonWithText(*panel, "APPLY");
        ASSERT_NE(apply, nullptr);
        apply->onClick();
    }
    // Runs whatever the closing and the click have posted, so that a late change to the parameter
    // would show in the check below.
    drainMessages();
    EXPECT_EQ(rig.parameter("mixlink"), 0.0f);
}

TEST(BusEditorCallbacks, ConnectPanelGetsAHelpLayerFollowingTheEditor)
{
    EditorRig rig;
    juce::Component holder;
    holder.setSize(1400, 800);
    rig.processor->followHelp.store(true);
    rig.processor->helpLanguage.store(1);
    // Brings the editor in line with the help state and language just stored in the processor,
    // before the panel is opened.
    rig.tick();
    rig.editor->getCompareStrip().callOutParent = &holder;
    buttonWithText(rig.editor->getCompareStrip(), "CONNECT")->onClick();
    auto* panel = findChild<rezazu::console::ConnectPanel>(holder, [](auto&) { return true; });
    ASSERT_NE(panel, nullptr);
    auto* help = dynamic_cast<rezazu::FlyingHelp*>(panel->getHelp());
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isActive());
    EXPECT_EQ(help->getLanguage(), 1);
    // The editor has to go while holder still exists. Locals are destroyed in reverse order, so
    // holder would otherwise die before rig and leave callOutParent dangling.
    rig.editor = nullptr;
    drainMessages();
}

} // namespace
