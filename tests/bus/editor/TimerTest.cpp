// The 33 ms tick, driven by hand with the editor's injected clock: LEVEL
// MATCH display, meter smoothing and holds, help state, character buttons
// and Escape.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using rezazu::test::EditorRig;
using rezazu::test::setParameter;

struct MatchShown
{
    juce::String text;
    bool lamp;
};

MatchShown matchShown(EditorRig& rig)
{
    auto& button = rig.editor->getLevelMatchButton();
    return {button.getButtonText(), (bool) button.getProperties()["matchLamp"]};
}

TEST(BusEditorTimer, LevelMatchShowsMeasuringThenTheResultFor2200Ms)
{
    EditorRig rig;
    auto& p = *rig.processor;
    rig.tick();
    EXPECT_EQ(matchShown(rig).text, "LEVEL MATCH");
    EXPECT_FALSE(matchShown(rig).lamp);

    // Measuring: the lamp blinks 350 ms on, 350 ms off.
    setParameter(p, "gainmatch", 1.0f);
    rig.clockMs = 700.0 * 10; // floor(now / 350) even
    rig.tick();
    EXPECT_EQ(matchShown(rig).text, "MATCHING");
    EXPECT_TRUE(matchShown(rig).lamp);
    rig.clockMs += 350.0;
    rig.tick();
    EXPECT_FALSE(matchShown(rig).lamp);

    // A completion while the switch is still on keeps MATCHING; the result
    // shows for what remains of its window once the switch drops.
    p.gainMatchSucceeded.store(true);
    p.gainMatchCompletions.store(1);
    rig.tick();
    EXPECT_EQ(matchShown(rig).text, "MATCHING");
    rig.clockMs += 1000.0;
    setParameter(p, "gainmatch", 0.0f);
    rig.tick();
    EXPECT_EQ(matchShown(rig).text, "DONE");
    EXPECT_TRUE(matchShown(rig).lamp);
    rig.clockMs += 1199.0;
    rig.tick();
    EXPECT_EQ(matchShown(rig).text, "DONE");
    rig.clockMs += 2.0;
    rig.tick();
    EXPECT_EQ(matchShown(rig).text, "LEVEL MATCH");
    EXPECT_FALSE(matchShown(rig).lamp);

    // Any change of the count starts a result, also a decrease; without
    // signal it reads NO SIGNAL with the lamp dark.
    p.gainMatchSucceeded.store(false);
    p.gainMatchCompletions.store(0);
    rig.tick();
    EXPECT_EQ(matchShown(rig).text, "NO SIGNAL");
    EXPECT_FALSE(matchShown(rig).lamp);
    rig.clockMs += 2200.0;
    rig.tick();
    EXPECT_EQ(matchShown(rig).text, "LEVEL MATCH");
}

TEST(BusEditorTimer, MetersSmoothAndHoldsDecay)
{
    EditorRig rig;
    auto& p = *rig.processor;
    p.outputPeakLeft.store(1.0f);
    p.outputRmsLeft.store(0.5f);
    rig.tick();
    EXPECT_NEAR(rig.editor->getOutputPeakLevels()[0], 0.32f, 1e-6f);
    EXPECT_NEAR(rig.editor->getOutputRmsLevels()[0], 0.06f, 1e-6f);
    EXPECT_NEAR(rig.editor->getOutputPeakHolds()[0], 0.32f, 1e-6f);
    rig.tick(60);
    EXPECT_NEAR(rig.editor->getOutputPeakLevels()[0], 1.0f, 1e-4f);

    // Silence: the peak falls to 68 % per tick, the hold to 98.5 % once the
    // level is below it.
    p.outputPeakLeft.store(0.0f);
    const float level = rig.editor->getOutputPeakLevels()[0];
    const float hold = rig.editor->getOutputPeakHolds()[0];
    rig.tick();
    EXPECT_NEAR(rig.editor->getOutputPeakLevels()[0], level * 0.68f, 1e-6f);
    EXPECT_NEAR(rig.editor->getOutputPeakHolds()[0], hold * 0.985f, 1e-6f);
    rig.tick();
    EXPECT_NEAR(rig.editor->getOutputPeakHolds()[0], hold * 0.985f * 0.985f, 1e-6f);
}

// A NaN that reached the processor's meters used to latch the smoothed
// levels and holds (NaN never compares greater, never decays): a reading that
// is not finite now counts as silence.
TEST(BusEditorTimer, NonFiniteMeterReadingsAreSilence)
{
    const float bad[] = {std::nanf(""), INFINITY, -INFINITY};
    for (float value : bad)
    {
        EditorRig rig;
        auto& p = *rig.processor;
        p.inputPeakLeft.store(0.5f);
        rig.tick(10);
        for (auto* meter : {&p.inputPeakLeft, &p.inputPeakRight, &p.inputRmsLeft, &p.inputRmsRight, &p.outputPeakLeft,
                            &p.outputPeakRight, &p.outputRmsLeft, &p.outputRmsRight})
            meter->store(value);
        rig.tick();
        auto& e = *rig.editor;
        for (const auto* levels : {&e.getInputPeakLevels(), &e.getInputRmsLevels(), &e.getOutputPeakLevels(),
                                   &e.getOutputRmsLevels(), &e.getInputPeakHolds(), &e.getOutputPeakHolds()})
            for (float v : *levels)
                EXPECT_TRUE(std::isfinite(v)) << value;
        EXPECT_NEAR(e.getInputPeakLevels()[0], 0.5f * 0.68f, 0.02f) << "falls as with silence";

        // Once the readings are good again the meters follow them.
        p.inputPeakLeft.store(0.25f);
        rig.tick(60);
        EXPECT_NEAR(e.getInputPeakLevels()[0], 0.25f, 1e-3f);
        EXPECT_NEAR(e.getInputPeakHolds()[0], 0.25f, 0.01f);

        // The paint of a NaN hold or level draws no hold bar and no crash.
        const auto counts = DuzavuRevAudioProcessorEditor::meterCounts(value, value, value);
        EXPECT_EQ(counts.litPeak, 0);
        EXPECT_EQ(counts.litRms, 0);
    }
}

TEST(BusEditorTimer, CharacterButtonsMirrorTheParameter)
{
    EditorRig rig;
    for (int c = 0; c < 3; ++c)
    {
        setParameter(*rig.processor, "character", (float) c);
        rig.tick();
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(rig.editor->getCharacterButtons()[(size_t) k].getToggleState(), k == c) << c << " " << k;
    }
}

TEST(BusEditorTimer, PreLinkCountIsCopied)
{
    EditorRig rig;
    rig.processor->preLinkCount.store(3);
    rig.tick();
    EXPECT_EQ(rig.editor->getPreLinkShown(), 3);
}

TEST(BusEditorTimer, RestoredHelpStateIsFollowedWithinOneTick)
{
    EditorRig rig;
    auto& e = *rig.editor;
    rig.processor->followHelp.store(true);
    rig.processor->helpLanguage.store(2);
    rig.tick();
    EXPECT_TRUE(e.getHelpButton().getToggleState());
    EXPECT_TRUE(e.getFlyingHelp().isActive());
    EXPECT_EQ(e.getFlyingHelp().getLanguage(), 2);
    EXPECT_EQ(e.getOptions().helpLanguageBox.getSelectedId(), 3);
    EXPECT_TRUE((bool) e.getProperties()["rezazuHelpActive"]);
    EXPECT_EQ((int) e.getProperties()["rezazuHelpLanguage"], 2);

    rig.processor->followHelp.store(false);
    rig.processor->helpLanguage.store(17); // out of range: the combo shows the last language
    rig.tick();
    EXPECT_FALSE(e.getHelpButton().getToggleState());
    EXPECT_FALSE(e.getFlyingHelp().isActive());
    EXPECT_EQ(e.getOptions().helpLanguageBox.getSelectedId(), 4);
}

TEST(BusEditorTimer, EscapeClosesAnOpenOptionsPageOnly)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const juce::KeyPress escape(juce::KeyPress::escapeKey);
    EXPECT_FALSE(e.keyPressed(escape)) << "page closed: passed on";
    e.showDetailsMenu();
    ASSERT_TRUE(e.isOptionsVisible());
    EXPECT_FALSE(e.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(e.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE(e.keyPressed(juce::KeyPress('a')));
    EXPECT_TRUE(e.isOptionsVisible());
    EXPECT_TRUE(e.keyPressed(escape));
    EXPECT_FALSE(e.isOptionsVisible());
}

} // namespace
