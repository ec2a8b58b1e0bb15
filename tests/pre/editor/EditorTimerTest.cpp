// The PRE editor's 33 ms tick, driven with an injected clock: GAIN MATCH
// display, badge lighting and the display crossfade, the low cut from legacy
// values, MIX LINK lamp, meters and LED counts, help round trip, Escape and
// the regions each tick repaints.
#include "EditorTestSupport.h"
#include "UiTestSupport.h"

#include <ui/EditorGeometry.h>

#include <gtest/gtest.h>

namespace
{
using namespace rezazu::test;
using E = RozuraZurAudioProcessorEditor;

juce::String matchText(EditorRig& rig)
{
    return rig.editor->getGainMatchButton().getButtonText();
}

bool matchLamp(EditorRig& rig)
{
    return (bool) rig.editor->getGainMatchButton().getProperties().getWithDefault("matchLamp", false);
}

TEST(PreEditorTimer, GainMatchShowsMeasuringResultAndIdle)
{
    EditorRig rig;
    auto& p = *rig.processor;
    rig.tick();
    EXPECT_EQ(matchText(rig), "LEVEL MATCH");
    EXPECT_FALSE(matchLamp(rig));

    // Measuring: blinks 350 ms on, 350 ms off.
    rig.set("levelmatch", 1.0f);
    rig.clockMs = 7000.0 - 33.0; // the tick reads 7000: floor(7000 / 350) = 20, even
    rig.tick();
    EXPECT_EQ(matchText(rig), "MATCHING");
    EXPECT_TRUE(matchLamp(rig));
    rig.clockMs = 7350.0 - 33.0;
    rig.tick();
    EXPECT_FALSE(matchLamp(rig));

    // A result while still measuring: measuring wins.
    p.levelMatchSucceeded.store(true);
    p.levelMatchCompletions.store(1);
    rig.tick();
    EXPECT_EQ(matchText(rig), "MATCHING");
    rig.set("levelmatch", 0.0f);
    rig.tick();
    EXPECT_EQ(matchText(rig), "DONE");
    EXPECT_TRUE(matchLamp(rig));

    // A new completion (any change of the count) starts a new window.
    p.levelMatchSucceeded.store(false);
    p.levelMatchCompletions.store(0);
    rig.tick();
    EXPECT_EQ(matchText(rig), "NO SIGNAL");
    EXPECT_FALSE(matchLamp(rig));
    rig.tick(2200 / 33 - 1);
    EXPECT_EQ(matchText(rig), "NO SIGNAL");
    rig.tick(2);
    EXPECT_EQ(matchText(rig), "LEVEL MATCH");
}

TEST(PreEditorTimer, AnEditorOpenedAfterAMeasurementShowsItsResult)
{
    EditorRig rig;
    rig.processor->levelMatchSucceeded.store(true);
    rig.processor->levelMatchCompletions.store(3);
    rig.editor = std::make_unique<E>(*rig.processor);
    rig.editor->setClock([&rig] { return rig.clockMs; });
    rig.tick();
    EXPECT_EQ(matchText(rig), "DONE");
    rig.tick(66);
    EXPECT_EQ(matchText(rig), "DONE");
    rig.tick(2);
    EXPECT_EQ(matchText(rig), "LEVEL MATCH");
}

TEST(PreEditorTimer, BadgesLightTheChosenCharacterOnly)
{
    EditorRig rig;
    for (int m = 0; m < 8; ++m)
    {
        SCOPED_TRACE(m);
        rig.set("model", (float) m);
        rig.tick();
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(rig.editor->getCharacterButtons()[(size_t) i].getToggleState(), i == m);
        EXPECT_EQ(rig.editor->getShownModel(), m);
    }
}

bool repainted(E& e, const juce::Rectangle<int>& region)
{
    const auto& list = e.getLastRepaints();
    return std::find(list.begin(), list.end(), region) != list.end();
}

juce::Rectangle<int> displayRegion(E& e)
{
    E::TickChanges display;
    display.display = true;
    return e.tickRegions(display).front();
}

TEST(PreEditorTimer, DisplayCrossfadesOver420Milliseconds)
{
    EditorRig rig;
    auto& e = *rig.editor;
    rig.tick(2);
    EXPECT_EQ(e.getModelTransition(), 1.0f);
    EXPECT_FALSE(repainted(e, displayRegion(e)));

    rig.set("model", 2.0f);
    rig.tick(); // the change starts at this tick's clock
    EXPECT_EQ(e.getShownModel(), 2);
    EXPECT_EQ(e.getPreviousModel(), 0);
    EXPECT_EQ(e.getModelTransition(), 0.0f);
    EXPECT_TRUE(repainted(e, displayRegion(e)));

    rig.tick(3); // 99 ms: a second change 100 ms later starts again from the first target
    rig.set("model", 5.0f);
    rig.tick();
    EXPECT_EQ(e.getPreviousModel(), 2);
    EXPECT_EQ(e.getShownModel(), 5);
    EXPECT_EQ(e.getModelTransition(), 0.0f);

    struct Step
    {
        int ticks;
        float transition;
    };
    const Step steps[] = {{1, 33.0f / 420.0f}, {5, 198.0f / 420.0f}, {6, 396.0f / 420.0f}, {1, 1.0f}};
    for (const auto& step : steps)
    {
        rig.tick(step.ticks);
        EXPECT_NEAR(e.getModelTransition(), step.transition, 1e-6f);
        EXPECT_TRUE(repainted(e, displayRegion(e))); // repainted while it runs
    }
    rig.tick();
    EXPECT_FALSE(repainted(e, displayRegion(e))); // settled
    // Writing the same character again starts nothing.
    rig.set("model", 5.0f);
    rig.tick();
    EXPECT_EQ(e.getModelTransition(), 1.0f);
    EXPECT_FALSE(repainted(e, displayRegion(e)));
}

TEST(PreEditorPaint, CrossfadeIntensities)
{
    struct Case
    {
        float t, out, in;
    };
    const Case cases[] = {{0.0f, 1.0f, 0.0f}, {0.24f, 0.5f, 0.0f}, {0.48f, 0.0f, 0.0f},
                          {0.5f, 0.0f, 0.0f}, {0.52f, 0.0f, 0.0f}, {0.76f, 0.0f, 0.5f},
                          {1.0f, 0.0f, 1.0f}, {-1.0f, 1.0f, 0.0f}, {2.0f, 0.0f, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.t);
        const auto [out, in] = E::crossfadeIntensities(c.t);
        EXPECT_NEAR(out, c.out, 1e-6f);
        EXPECT_NEAR(in, c.in, 1e-6f);
    }
}

TEST(PreEditorPaint, LedCounts)
{
    struct Case
    {
        float level;
        int lit;
    };
    const Case cases[] = {{1.0f, 22},      {4.0f, 22}, {0.5011872f, 20}, // -6 dBFS: round(48 / 54 x 22)
                          {0.1f, 14},                                    // -20 dBFS: round(34 / 54 x 22)
                          {0.0019953f, 0},                               // -54 dBFS
                          {0.0f, 0},       {-1.0f, 0}, {std::nanf(""), 0}, {std::numeric_limits<float>::infinity(), 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(E::litLeds(c.level), c.lit);
    }
}

TEST(PreEditorTimer, MetersFollowUpAndDecay)
{
    EditorRig rig;
    auto& levels = rig.processor->meterLevels;
    for (auto& l : levels)
        l.store(1.0f);
    rig.tick();
    EXPECT_EQ(rig.editor->getMeterDisplays(), (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
    for (auto& l : levels)
        l.store(0.0f);
    rig.tick();
    const auto d = rig.editor->getMeterDisplays();
    EXPECT_FLOAT_EQ(d[0], 0.9f);
    EXPECT_FLOAT_EQ(d[1], 0.9f);
    EXPECT_FLOAT_EQ(d[2], 0.91f);
    EXPECT_FLOAT_EQ(d[3], 0.92f);
    // A reading that is not a number does not latch the displays.
    levels[0].store(std::nanf(""));
    rig.tick();
    EXPECT_FLOAT_EQ(rig.editor->getMeterDisplays()[0], 0.81f);
}

TEST(PreEditorTimer, LowCutFollowsTheLegacyChoice)
{
    struct Case
    {
        int legacy;
        bool enabled;
        float sliderHz; // < 0: left alone
        const char* text;
    };
    const Case cases[] = {{0, false, -1.0f, "OFF"}, {0, true, -1.0f, "ON"},   {1, false, 30.0f, "ON"},
                          {5, false, 70.0f, "ON"},  {9, false, 160.0f, "ON"}, {12, false, 400.0f, "ON"},
                          {5, true, -1.0f, "ON"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.legacy);
        EditorRig rig;
        rig.set("lowcutfreq", 123.0f);
        rig.set("lowcut", (float) c.legacy);
        rig.set("lowcutenabled", c.enabled ? 1.0f : 0.0f);
        rig.tick();
        auto& e = *rig.editor;
        EXPECT_EQ(e.getLowCutPowerButton().getButtonText(), c.text);
        EXPECT_EQ(e.getLowCutPowerButton().getToggleState(), juce::String(c.text) == "ON");
        EXPECT_NEAR(e.getLowCutFrequencySlider().getValue(), c.sliderHz < 0.0f ? 123.0 : c.sliderHz, 0.05);
        // Showing the legacy frequency changes no parameter.
        EXPECT_NEAR(rig.parameter("lowcutfreq"), 123.0f, 0.05f);
        EXPECT_EQ(rig.parameter("lowcut"), (float) c.legacy);
        EXPECT_EQ(rig.parameter("lowcutenabled"), c.enabled ? 1.0f : 0.0f);
    }
    EXPECT_EQ(E::legacyLowCutHz.size(), 13u);
}

TEST(PreEditorTimer, SlopeButtonsFollowTheParameter)
{
    EditorRig rig;
    for (int slope = 0; slope < 3; ++slope)
    {
        rig.set("lowcutslope", (float) slope);
        rig.tick();
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(rig.editor->getSlopeButtons()[(size_t) j].getToggleState(), j == slope);
    }
}

TEST(PreEditorTimer, MixLinkLampFollowsTheRegistry)
{
    EditorRig rig;
    auto& p = *rig.processor;
    rig.tick();
    EXPECT_FALSE(rig.editor->getMixLinkButton().getToggleState());
    p.setMixLinkEnabledFromUi(true); // not connected: nothing happens
    rig.tick();
    EXPECT_FALSE(rig.editor->getMixLinkButton().getToggleState());

    rig.editor->consoleChosen(0xabc1);
    rig.tick();
    EXPECT_TRUE(rig.editor->getMixLinkButton().getToggleState());
    p.setMixLinkEnabledFromUi(false);
    rig.tick();
    EXPECT_FALSE(rig.editor->getMixLinkButton().getToggleState());
    EXPECT_EQ(rig.editor->getMixLinkButton().getButtonText(), "MIX LINK");
    rig.editor->consoleChosen(0);
}

TEST(PreEditorTimer, EscapeClosesTheDetailsPageOnly)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const juce::KeyPress escape(juce::KeyPress::escapeKey);
    struct Case
    {
        bool details;
        juce::KeyPress key;
        bool consumed;
    };
    const Case cases[] = {
        {true, escape, true},
        {false, escape, false},
        {true, juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false},
        {true, juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::commandModifier, 0), false},
        {true, juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false},
        {true, juce::KeyPress('a'), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key.getTextDescription());
        if (c.details)
            e.openDetails();
        else
            e.closeDetails();
        EXPECT_EQ(e.keyPressed(c.key), c.consumed);
        EXPECT_EQ(e.isDetailsShown(), c.details && !c.consumed);
        EXPECT_EQ(e.getOptionsButton().getToggleState(), e.isDetailsShown());
        EXPECT_EQ(e.getOptions().isVisible(), e.isDetailsShown());
    }
}

// The host restores "followHelp" and "helpLanguage": the HELP switch, the
// help layer, the options page's language box and the editor's properties
// follow within one tick.
TEST(PreEditorTimer, HelpStateFollowsTheProcessor)
{
    EditorRig rig;
    auto& e = *rig.editor;
    struct Case
    {
        bool active;
        int language, boxId;
    };
    const Case cases[] = {{true, 2, 3}, {false, 3, 4}, {true, 0, 1}, {false, 1, 2}};
    for (const auto& c : cases)
    {
        rig.processor->followHelp.store(c.active);
        rig.processor->helpLanguage.store(c.language);
        rig.tick();
        EXPECT_EQ(e.getFlyingHelp().isActive(), c.active);
        EXPECT_EQ(e.getFlyingHelp().getLanguage(), c.language);
        EXPECT_EQ(e.getHelpButton().getToggleState(), c.active);
        EXPECT_EQ(e.getOptions().helpLanguageBox.getSelectedId(), c.boxId);
        EXPECT_EQ((bool) e.getProperties()["rezazuHelpActive"], c.active);
        EXPECT_EQ((int) e.getProperties()["rezazuHelpLanguage"], c.language);
    }
}

// Partial repaints: only what changed. A meter when its count of lit LEDs
// changes, the logo when ALIVE changes (so its tint follows the switch) and
// while the emblem breathes, the display while it crossfades; nothing when
// nothing changed.
TEST(PreEditorTimer, RepaintsOnlyTheRegionsThatChange)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto& levels = rig.processor->meterLevels;
    e.getOptions().onSize(0);
    rig.set("alive", 0.0f);
    rig.tick(2);
    EXPECT_TRUE(e.getLastRepaints().empty());

    const juce::Rectangle<int> input{209, 172, 63, 176}, output{784, 172, 63, 176}, logo{32, 15, 80, 78};
    levels[0].store(1.0f);
    rig.tick();
    EXPECT_EQ(e.getLastRepaints(), (std::vector<juce::Rectangle<int>>{input}));
    levels[1].store(0.5f);
    rig.tick();
    EXPECT_EQ(e.getLastRepaints(), (std::vector<juce::Rectangle<int>>{output}));
    rig.tick(); // the displays hold their LED counts
    EXPECT_TRUE(e.getLastRepaints().empty());

    // Falling back to silence: repainted exactly when the count drops.
    levels[0].store(0.0f);
    int repaints = 0, ticks = 0;
    int lit = E::litLeds(e.getMeterDisplays()[0]);
    while (lit > 0 && ticks < 200)
    {
        rig.tick();
        ++ticks;
        const int shown = E::litLeds(e.getMeterDisplays()[0]);
        EXPECT_EQ(repainted(e, input), shown != lit);
        repaints += shown != lit ? 1 : 0;
        lit = shown;
    }
    EXPECT_EQ(lit, 0);
    EXPECT_GT(ticks, repaints); // not on every tick

    rig.set("alive", 1.0f);
    rig.tick();
    EXPECT_TRUE(repainted(e, logo));
    rig.tick();
    EXPECT_FALSE(repainted(e, logo));
    rig.set("alive", 0.0f);
    rig.tick();
    EXPECT_TRUE(repainted(e, logo)); // the tint goes off
    rig.tick();
    EXPECT_FALSE(repainted(e, logo));

    // At every size the regions scale with the editor and stay inside it.
    for (int size = 0; size < 3; ++size)
    {
        e.getOptions().onSize(size);
        const E::TickChanges all{true, true, true, true};
        const auto regions = e.tickRegions(all);
        ASSERT_EQ(regions.size(), 4u);
        for (const auto& r : regions)
            EXPECT_TRUE(e.getLocalBounds().contains(r));
        EXPECT_NEAR(regions[0].getWidth(), 59.0 * e.getWidth() / 1056.0 + 4.0, 2.0);
    }
}

// The emblem's lit tint is the ALIVE switch: the logo looks the same as in a
// fresh editor once ALIVE is off.
TEST(PreEditorPaint, EmblemTintFollowsAlive)
{
    EditorRig rig;
    const auto logoOf = [](E& e)
    { return e.createComponentSnapshot(rezazu::hardware::mixHeaderRailLayout(e.getWidth()).areas[0]); };
    rig.set("alive", 0.0f);
    rig.tick();
    const auto dark = logoOf(*rig.editor);
    rig.set("alive", 1.0f);
    rig.tick();
    const auto lit = logoOf(*rig.editor);
    rig.set("alive", 0.0f);
    rig.tick();
    const auto after = logoOf(*rig.editor);
    const auto differs = [](const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
        return n;
    };
    EXPECT_GT(differs(dark, lit), 50);
    EXPECT_EQ(differs(dark, after), 0);
}
} // namespace
