// The PRE editor's handlers: character choice with the console's model link,
// MIX LINK and console choice, qualities, low cut (power, touch, init, texts,
// slopes), MIX texts, help and language round trip, colour set, and the
// details page's CLOSE over the TEXTURE knob.
#include "EditorTestSupport.h"
#include "UiTestSupport.h"

#include <console/BusRequests.h>
#include <console/PreRequests.h>

#include <gtest/gtest.h>

namespace
{
using namespace rezazu::test;
using E = RozuraZurAudioProcessorEditor;

/** A mouse event on a component at a point of its own. */
juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> p, bool down, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p,
                            down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(), 1.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &c, &c, now, p, now, clicks, false);
}

/** The model-link row of a connection's own discovery entry. */
rezazu::console::ModelRow ownRow(rezazu::console::Connection& c)
{
    auto guard = c.discovery.lock();
    const int own = c.discovery.ownIndex(guard);
    EXPECT_GE(own, 0);
    return c.discovery.modelRegion()->rows[own];
}

std::unique_ptr<rezazu::console::Connection> connection(bool bus, std::uint64_t id)
{
    auto c = std::make_unique<rezazu::console::Connection>(bus);
    c->select(id);
    return c;
}

TEST(PreEditorCallbacks, CharacterChoiceSetsPublishesAndRepaints)
{
    EditorRig rig;
    Gestures gestures(*rig.processor);
    rig.editor->getCharacterButtons()[5].triggerClick();
    drainMessages();
    EXPECT_EQ(rig.parameter("model"), 5.0f);
    EXPECT_GE(gestures.begun, 1);
    EXPECT_EQ(gestures.begun, gestures.ended);
    EXPECT_EQ(rig.processor->connection.discovery.modelLinkIndex.load(), 5);
    // Choosing the badge that is on writes and publishes again; no crossfade starts.
    rig.tick(20);
    rig.editor->characterChosen(5);
    rig.tick();
    EXPECT_EQ(rig.editor->getModelTransition(), 1.0f);
}

// MODEL LINK at the console's only live BUS: a character chosen on one PRE
// becomes a model command in the rows of the other unprotected PREs.
TEST(PreEditorCallbacks, ModelLinkSendsTheCharacterToTheOtherPres)
{
    const std::uint64_t id = 0xb0a7u;
    struct Case
    {
        const char* what;
        bool modelLink, secondBus, ownProtected, ownProtectPending;
        int expectedSent;
    };
    const Case cases[] = {
        {"model link on", true, false, false, false, 2},
        {"model link off", false, false, false, false, 0},
        {"two live BUSes", true, true, false, false, 0},
        {"own PRE protected", true, false, true, false, 0},
        {"own protect command pending", true, false, false, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EditorRig rig;
        auto bus = connection(true, id);
        std::unique_ptr<rezazu::console::Connection> secondBus;
        if (c.secondBus)
            secondBus = connection(true, id);
        auto otherA = connection(false, id);
        auto otherB = connection(false, id);
        auto protectedPre = connection(false, id);
        auto elsewhere = connection(false, id + 1);
        for (auto* p : {otherA.get(), otherB.get(), protectedPre.get(), elsewhere.get()})
            rezazu::console::publishOwnCharacter(*p, 1);
        {
            // The BUS protects one PRE; that PRE takes it on its own timer.
            EXPECT_EQ(rezazu::console::sendProtectCommands(bus->discovery, id,
                                                           {{protectedPre->discovery.instanceId(), true}}),
                      c.secondBus ? 0 : 1);
            rezazu::console::takeModelLinkCommands(*protectedPre);
        }
        if (c.modelLink)
            rezazu::console::sendModelLink(bus->discovery, true);
        rig.editor->consoleChosen(id);
        if (c.ownProtected)
        {
            rezazu::console::sendProtectCommands(bus->discovery, id,
                                                 {{rig.processor->connection.discovery.instanceId(), true}});
            rezazu::console::takeModelLinkCommands(rig.processor->connection);
        }
        if (c.ownProtectPending)
            rezazu::console::sendProtectCommands(bus->discovery, id,
                                                 {{rig.processor->connection.discovery.instanceId(), true}});

        rig.editor->characterChosen(6);
        EXPECT_EQ(rig.parameter("model"), 6.0f); // the own character changes in every case
        EXPECT_EQ(ownRow(rig.processor->connection).currentModel, 6);
        int sent = 0;
        for (auto* p : {otherA.get(), otherB.get()})
            if (ownRow(*p).modelCommand == 6)
            {
                ++sent;
                EXPECT_EQ(ownRow(*p).issuingBus, bus->discovery.instanceId());
                EXPECT_EQ(ownRow(*p).commandConsole, id);
            }
        EXPECT_EQ(sent, c.expectedSent);
        EXPECT_EQ(ownRow(*protectedPre).modelCommand, -1);
        EXPECT_EQ(ownRow(*elsewhere).modelCommand, -1);
        // The others apply it on their own timers.
        if (c.expectedSent > 0)
        {
            EXPECT_EQ(rezazu::console::takeModelLinkCommands(*otherA).model, 6);
        }
        rig.editor->consoleChosen(0);
    }
}

TEST(PreEditorCallbacks, ConsoleChoiceAndMixLink)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto& p = *rig.processor;
    HostNotices notices(p);
    const auto ownSlotEnabled = [&p]
    {
        const auto* slot = rezazu::pre::PreMixLinkRegistry::instance().slot(p.mixLinkSlot.index);
        return slot != nullptr && slot->enabled.load() != 0;
    };

    // Not connected: MIX LINK stays off and the details page opens with the console list.
    e.getMixLinkButton().triggerClick();
    drainMessages();
    EXPECT_FALSE(e.getMixLinkButton().getToggleState());
    EXPECT_TRUE(e.isDetailsShown());
    EXPECT_TRUE(e.getOptions().isVisible());
    if (auto* selector = e.getOptions().getSelector())
        selector->hidePopup();
    e.closeDetails();

    // Choosing "Not connected" leaves the flags; choosing a console links.
    e.consoleChosen(0);
    EXPECT_FALSE(ownSlotEnabled());
    EXPECT_EQ(notices.count, 1);
    e.consoleChosen(0xc0c0u);
    EXPECT_EQ(p.connection.consoleId.load(), 0xc0c0u);
    const auto* slot = rezazu::pre::PreMixLinkRegistry::instance().slot(p.mixLinkSlot.index);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->consoleId.load(), 0xc0c0u);
    EXPECT_TRUE(ownSlotEnabled());
    EXPECT_EQ(notices.count, 2);

    // Connected: MIX LINK switches the console's mix link.
    e.getMixLinkButton().setToggleState(false, juce::dontSendNotification);
    e.mixLinkClicked();
    EXPECT_FALSE(ownSlotEnabled());
    e.consoleChosen(0);
    EXPECT_FALSE(ownSlotEnabled());
    EXPECT_EQ(slot->consoleId.load(), 0u);
}

TEST(PreEditorCallbacks, Qualities)
{
    EditorRig rig;
    auto& o = rig.editor->getOptions();
    rig.set("realtimeQuality", 1.0f);
    o.onRealtimeQuality(0); // ECO: "eco" on, realtime choice kept
    EXPECT_EQ(rig.parameter("eco"), 1.0f);
    EXPECT_EQ(rig.parameter("realtimeQuality"), 1.0f);
    EXPECT_TRUE(o.realtimeButtons[0].getToggleState());
    o.onRealtimeQuality(1); // NORMAL
    EXPECT_EQ(rig.parameter("eco"), 0.0f);
    EXPECT_EQ(rig.parameter("realtimeQuality"), 0.0f);
    EXPECT_TRUE(o.realtimeButtons[1].getToggleState());
    o.onRealtimeQuality(2); // HIGH
    EXPECT_EQ(rig.parameter("realtimeQuality"), 1.0f);
    EXPECT_TRUE(o.realtimeButtons[2].getToggleState());
    for (int level = 0; level < 3; ++level)
    {
        o.onBounceQuality(level);
        EXPECT_EQ(rig.parameter("bounceQuality"), (float) level);
        EXPECT_TRUE(o.bounceButtons[(size_t) level].getToggleState());
    }
}

TEST(PreEditorCallbacks, LowCutAndMixTexts)
{
    EditorRig rig;
    auto& lowCut = rig.editor->getLowCutFrequencySlider();
    auto& mix = rig.editor->getMixSlider();
    const std::pair<const char*, double> lowCutTexts[] = {{"10", 20.0},  {"1000", 400.0},   {"123.456 Hz", 123.456},
                                                          {"abc", 20.0}, {"  80 Hz", 80.0}, {"-5", 20.0}};
    for (const auto& [text, value] : lowCutTexts)
        EXPECT_NEAR(lowCut.getValueFromText(text), value, 1e-4) << text;
    EXPECT_EQ(lowCut.getTextFromValue(123.456), "123.5 Hz");
    EXPECT_EQ(lowCut.getTextFromValue(50.0), "50.0 Hz");
    const std::pair<const char*, double> mixTexts[] = {{"55", 55.0}, {"150", 100.0}, {"abc", 0.0}, {"-3 %", 0.0}};
    for (const auto& [text, value] : mixTexts)
        EXPECT_DOUBLE_EQ(mix.getValueFromText(text), value) << text;
    EXPECT_EQ(mix.getTextFromValue(55.4), "55 %");
}

TEST(PreEditorCallbacks, LowCutPowerInitAndSlopes)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // A legacy low cut in force: switching on takes over the legacy frequency.
    rig.set("lowcut", 5.0f);
    rig.set("lowcutenabled", 0.0f);
    rig.tick();
    e.getLowCutPowerButton().setToggleState(false, juce::dontSendNotification);
    e.getLowCutPowerButton().triggerClick(); // off -> on
    drainMessages();
    EXPECT_NEAR(rig.parameter("lowcutfreq"), 70.0f, 0.05f);
    EXPECT_EQ(rig.parameter("lowcut"), 0.0f);
    EXPECT_EQ(rig.parameter("lowcutenabled"), 1.0f);

    // Double-click restores INIT even while a legacy choice is in force.
    rig.set("lowcut", 9.0f);
    rig.set("lowcutfreq", 200.0f);
    auto& slider = e.getLowCutFrequencySlider();
    slider.mouseDoubleClick(mouseAt(slider, {10.0f, 10.0f}, false, 2));
    EXPECT_EQ(rig.parameter("lowcutenabled"), 0.0f);
    EXPECT_EQ(rig.parameter("lowcut"), 0.0f);
    EXPECT_NEAR(rig.parameter("lowcutfreq"), 50.0f, 0.05f);
    // A disabled slider ignores it.
    rig.set("lowcutenabled", 1.0f);
    slider.setEnabled(false);
    slider.mouseDoubleClick(mouseAt(slider, {10.0f, 10.0f}, false, 2));
    EXPECT_EQ(rig.parameter("lowcutenabled"), 1.0f);
    slider.setEnabled(true);

    for (int j = 2; j >= 0; --j)
    {
        e.getSlopeButtons()[(size_t) j].triggerClick();
        drainMessages();
        EXPECT_EQ(rig.parameter("lowcutslope"), (float) j);
    }
}

// The low-cut "touch" acts on the user's gestures only: host automation of
// the frequency and a state restore move the slider too, and must neither
// switch the low cut on nor drop the legacy choice.
TEST(PreEditorCallbacks, LowCutTouchActsOnUserGesturesOnly)
{
    EditorRig rig;
    auto& slider = rig.editor->getLowCutFrequencySlider();
    rig.set("lowcut", 5.0f);
    rig.set("lowcutenabled", 0.0f);
    rig.tick();

    // Automation.
    for (const float hz : {120.0f, 300.0f, 45.0f})
    {
        rig.set("lowcutfreq", hz);
        drainMessages(); // the attachment's async update
        EXPECT_NEAR(slider.getValue(), hz, 0.05);
    }
    EXPECT_EQ(rig.parameter("lowcut"), 5.0f);
    EXPECT_EQ(rig.parameter("lowcutenabled"), 0.0f);

    // A state restore with another legacy choice and frequency.
    auto state = rig.processor->parameters.copyState();
    juce::MemoryBlock blob;
    rig.set("lowcutfreq", 333.0f);
    rig.set("lowcut", 2.0f);
    rig.processor->getStateInformation(blob);
    rig.set("lowcut", 5.0f);
    rig.processor->setStateInformation(blob.getData(), (int) blob.getSize());
    drainMessages();
    rig.tick();
    EXPECT_EQ(rig.parameter("lowcut"), 2.0f);
    EXPECT_EQ(rig.parameter("lowcutenabled"), 0.0f);
    juce::ignoreUnused(state);

    // The user drags the slider: the legacy choice becomes the continuous low cut.
    slider.setBounds(0, 0, 185, 70);
    const float y = 35.0f;
    slider.mouseDown(mouseAt(slider, {60.0f, y}, true));
    slider.mouseDrag(mouseAt(slider, {90.0f, y}, true));
    slider.mouseUp(mouseAt(slider, {90.0f, y}, false));
    EXPECT_EQ(rig.parameter("lowcutenabled"), 1.0f);
    EXPECT_EQ(rig.parameter("lowcut"), 0.0f);
    EXPECT_NEAR(rig.parameter("lowcutfreq"), (float) slider.getValue(), 0.05f);
}

TEST(PreEditorCallbacks, HelpAndLanguageRoundTrip)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto& p = *rig.processor;
    HostNotices notices(p);

    // HELP switch.
    e.getHelpButton().triggerClick();
    drainMessages();
    EXPECT_TRUE(p.followHelp.load());
    EXPECT_TRUE(e.getHelpButton().getToggleState());
    EXPECT_EQ(notices.count, 1);
    rig.tick();
    EXPECT_TRUE(e.getFlyingHelp().isActive());

    // Escape in the help layer ends in the same handler.
    e.getFlyingHelp().setActive(false, true);
    EXPECT_FALSE(p.followHelp.load());
    EXPECT_FALSE(e.getHelpButton().getToggleState());
    EXPECT_EQ(notices.count, 2);

    // Language from the options page.
    const std::pair<int, int> languages[] = {{2, 3}, {3, 4}, {7, 4}, {0, 1}};
    for (const auto& [language, boxId] : languages)
    {
        e.getOptions().onLanguage(language);
        EXPECT_EQ(p.helpLanguage.load(), std::min(language, 3));
        EXPECT_EQ(e.getOptions().helpLanguageBox.getSelectedId(), boxId);
        rig.tick();
        EXPECT_EQ(e.getFlyingHelp().getLanguage(), std::min(language, 3));
    }
    EXPECT_GE(notices.count, 5);

    // INTRO closes the details page and starts the tour.
    e.openDetails();
    e.getOptions().onIntroduction();
    EXPECT_FALSE(e.isDetailsShown());
    EXPECT_TRUE(e.getFlyingHelp().isTourRunning());
    e.getFlyingHelp().endTour();
}

TEST(PreEditorCallbacks, ColourSetChosen)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const std::pair<int, int> cases[] = {{3, 3}, {9, 4}, {-2, 0}, {1, 1}};
    for (const auto& [set, shown] : cases)
    {
        e.getOptions().onColourSet(set);
        EXPECT_EQ(e.getColourSets().getCurrent(), shown);
        EXPECT_EQ(e.getOptions().colourSetBox.getSelectedId(), shown + 1);
        EXPECT_EQ(storedSetting("colourSet"), shown);
    }
}

// The TEXTURE knob's bounds cover the details page's CLOSE: a click there
// reaches CLOSE, and the knob still takes clicks everywhere else.
TEST(PreEditorCallbacks, CloseIsReachableOverTheTextureKnob)
{
    for (int size = 0; size < 3; ++size)
    {
        SCOPED_TRACE(size);
        EditorRig rig;
        auto& e = *rig.editor;
        e.getOptions().onSize(size);
        e.setVisible(true);
        e.openDetails();
        auto& close = e.getOptions().closeButton;
        auto& texture = e.getKnobs()[3];
        const auto closeArea = e.getLocalArea(&e.getOptions(), close.getBounds());
        const auto overlap = closeArea.getIntersection(texture.getBounds());
        ASSERT_FALSE(overlap.isEmpty()); // the fault's premise
        const auto point = overlap.getCentre();
        auto* hit = e.getComponentAt(point);
        ASSERT_EQ(hit, &close);

        // The click: press and release on what the editor's hit test found.
        const auto local = close.getLocalPoint(&e, point).toFloat();
        auto& target = static_cast<juce::Component&>(close);
        target.mouseDown(mouseAt(close, local, true));
        target.mouseUp(mouseAt(close, local, false));
        drainMessages();
        EXPECT_FALSE(e.isDetailsShown());

        e.openDetails();
        EXPECT_EQ(e.getComponentAt(texture.getBounds().getCentre()), &texture);
        EXPECT_EQ(e.getComponentAt(texture.getBounds().getTopLeft() + juce::Point<int>(5, 5)), &texture);
    }
}
} // namespace
