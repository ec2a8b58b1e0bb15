/*
 * Pins down what a host, a saved session and a connected console can observe of the BUS processor.
 * A table fixes the parameters and their order, and the remaining tests each build their own
 * instance and check its initial values, accepted layouts, published tone and name, gain match
 * handling and editor. No audio is processed here: the tests set parameters and flags directly and
 * call timerTick by hand, so results do not depend on a running timer.
 */
#include "ProcessorTestSupport.h"

#include "bus/common/VizeziPresetIdentity.h"

#include <gtest/gtest.h>

using namespace rezazu::test;

namespace
{
// One row of the table, with values in plain units and not normalised. The kind decides which
// columns are compared: range, step and label for 'f', the choices for 'c', and for 'b' nothing
// beyond the type. Id, name, version and default are compared for every row.
struct Expected
{
    const char* id;
    const char* name;
    char kind; // f float, c choice, b bool
    float minimum, maximum, step, defaultValue;
    const char* label;
    int version;
    const char* choices;
};

// The parameters as hosts and saved sessions know them.
const Expected expected[] = {
    {"drive", "Bus Drive", 'f', 0, 100, 0.1f, 10, " %", 1, ""},
    {"load", "Console Load", 'f', 0, 100, 0.1f, 50, " %", 1, ""},
    {"iron", "Iron", 'f', 0, 150, 0.1f, 100, " %", 1, ""},
    {"glue", "Glue", 'f', 0, 100, 0.1f, 55, " %", 1, ""},
    {"output", "Output", 'f', -12, 12, 0.1f, 0, " dB", 1, ""},
    {"character", "Bus Character", 'c', 0, 2, 1, 0, "", 1, "OPEN,IRON,PUNCH"},
    {"alive", "Alive", 'b', 0, 1, 1, 1, "", 1, ""},
    {"gainmatch", "Gain Match", 'b', 0, 1, 1, 0, "", 1, ""},
    {"mixlink", "Mix Link", 'b', 0, 1, 1, 1, "", 1, ""},
    {"sweet", "Sweet", 'b', 0, 1, 1, 1, "", 1, ""},
    {"meterview", "Meter View", 'c', 0, 2, 1, 0, "", 1, "LEVEL,LOUDNESS,IMAGE"},
    {"realtimeQuality", "Realtime Quality", 'c', 0, 2, 1, 1, "", 2, "ECO,NORMAL,HIGH"},
    {"bounceQuality", "Bounce Quality", 'c', 0, 2, 1, 2, "", 2, "ECO,NORMAL,HIGH"},
    {"breathe", "Console Breathe", 'c', 0, 2, 1, 0, "", 3, "OFF,SOFT,DEEP"},
    {"predrive", "Pre Drive", 'f', 0, 24, 0.1f, 0, " dB", 4, ""},
    {"aliveamount", "Pre Alive Amount", 'f', 0, 400, 1, 150, " %", 5, ""},
    {"busaliveamount", "Bus Alive Amount", 'f', 0, 400, 1, 100, " %", 6, ""},
    {"sweetamount", "Sweet Amount", 'f', 0, 200, 1, 100, " %", 7, ""},
};
} // namespace

TEST(BusParameters, TableInHostOrder)
{
    auto p = makeProcessor();
    const auto& params = p->getParameters();
    // Stops the test on a mismatch, since the loop indexes the table by the processor's own count.
    ASSERT_EQ(params.size(), (int) std::size(expected));
    for (int i = 0; i < params.size(); ++i)
    {
        // Rows are matched by position, not looked up by id, so a swap of two parameters fails
        // even if both are otherwise unchanged.
        const auto& e = expected[i];
        SCOPED_TRACE(e.id);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[i]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->getParameterID(), e.id);
        // JUCE uses the version hint to order Audio Unit parameters, so a changed hint can upset
        // automation in existing sessions.
        EXPECT_EQ(withId->getVersionHint(), e.version);
        EXPECT_EQ(withId->getName(100), e.name);
        EXPECT_TRUE(withId->isAutomatable());
        EXPECT_FALSE(withId->isMetaParameter());
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(ranged, nullptr);
        // JUCE keeps defaults normalised. For "output", 0 dB in -12 to 12 is stored as 0.5 and
        // must convert back to 0. The line after it checks that the live value starts there too.
        EXPECT_FLOAT_EQ(ranged->convertFrom0to1(ranged->getDefaultValue()), e.defaultValue);
        EXPECT_FLOAT_EQ(getParameter(*p, e.id), e.defaultValue);
        switch (e.kind)
        {
            case 'f':
            {
                auto* f = dynamic_cast<juce::AudioParameterFloat*>(params[i]);
                ASSERT_NE(f, nullptr);
                EXPECT_FLOAT_EQ(f->range.start, e.minimum);
                EXPECT_FLOAT_EQ(f->range.end, e.maximum);
                EXPECT_FLOAT_EQ(f->range.interval, e.step);
                // A skew of 1 keeps the mapping linear, so normalised automation keeps its
                // meaning: 0.25 on "drive" is 25 %.
                EXPECT_FLOAT_EQ(f->range.skew, 1.0f);
                EXPECT_FALSE(f->range.symmetricSkew);
                EXPECT_EQ(f->getLabel(), e.label);
                break;
            }
            case 'c':
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*>(params[i]);
                ASSERT_NE(c, nullptr);
                // Comparing the joined text fixes the order as well as the words. A choice is held
                // as an index, so swapping ECO and NORMAL would change what index 1 selects.
                EXPECT_EQ(c->choices.joinIntoString(","), e.choices);
                break;
            }
            case 'b':
                EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(params[i]), nullptr);
                break;
        }
    }
}

TEST(BusProcessor, FreshInstance)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->getName(), "BUS - DezezaDodar");
    EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(p->parameters.state, "factory", "Init BUS"));
    // Preset names are compared with case, so "init bus" counts as a different preset.
    EXPECT_FALSE(rezazu::VizeziPresetIdentity::matches(p->parameters.state, "factory", "init bus"));
    EXPECT_EQ(p->parameters.state.getType().toString(), "DUZAVUREV");
    EXPECT_NE(p->connection.consoleId.load(), 0u);
    // These are the readings a meter shows before any audio has been processed.
    EXPECT_EQ(p->headroomDb.load(), 60.0f);
    EXPECT_EQ(p->loudnessMomentary.load(), -100.0f);
    EXPECT_EQ(p->loudnessShortTerm.load(), -100.0f);
    EXPECT_EQ(p->loudnessIntegrated.load(), -100.0f);
    EXPECT_EQ(p->correlation.load(), 1.0f);
    EXPECT_EQ(p->maxPeakDb.load(), -100.0f);
    EXPECT_EQ(p->stereoWidthDb.load(), -100.0f);
    EXPECT_DOUBLE_EQ(p->getTailLengthSeconds(), 0.2);
    EXPECT_FALSE(p->acceptsMidi());
    EXPECT_FALSE(p->producesMidi());
    EXPECT_EQ(p->getNumPrograms(), 1);
    EXPECT_EQ(p->getProgramName(0), "");
    // Only program 0 exists, so a request for program 5 must leave the current one at 0.
    p->setCurrentProgram(5);
    EXPECT_EQ(p->getCurrentProgram(), 0);

    // The first instance is still alive here, so the two ids must differ while both are in use.
    auto q = makeProcessor();
    EXPECT_NE(p->connection.consoleId.load(), q->connection.consoleId.load());
}

TEST(BusProcessor, OnlyStereoInAndOutIsAccepted)
{
    auto p = makeProcessor();
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool ok;
    };
    // Each refused row departs from stereo on at least one side, so a check that looks at only the
    // input or only the output would let one through.
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), true},         {Set::mono(), Set::mono(), false},
        {Set::stereo(), Set::mono(), false},          {Set::mono(), Set::stereo(), false},
        {Set::create5point1(), Set::stereo(), false},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p->checkBusesLayoutSupported(layout), c.ok)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
    // Here the input bus is absent altogether, not just of the wrong width, and the query must
    // answer false without relying on a first input.
    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add(Set::stereo());
    EXPECT_FALSE(p->checkBusesLayoutSupported(noInput));
}

TEST(BusProcessor, TonePublishedFromTheStartAndOnChange)
{
    auto p = makeProcessor();
    // The defaults reach the console at once: PRE ALIVE 150 % is 1.5, not 1.0.
    EXPECT_FLOAT_EQ(p->getPublishedPreDrive(), 0.0f);
    EXPECT_FLOAT_EQ(p->getPublishedPreAlive(), 1.5f);
    // Asserted because the slot is dereferenced from here on.
    ASSERT_NE(p->connection.toneSlot(), nullptr);
    EXPECT_FLOAT_EQ(p->connection.toneSlot()->preAlive.load(), 1.5f);

    // Percent becomes a factor on the way out (400 % is 4.0), while the drive stays in dB. The
    // test runs neither processBlock nor timerTick before reading, so publishing must not wait for
    // either.
    setParameter(*p, "predrive", 12.0f);
    setParameter(*p, "aliveamount", 400.0f);
    EXPECT_FLOAT_EQ(p->getPublishedPreDrive(), 12.0f);
    EXPECT_FLOAT_EQ(p->getPublishedPreAlive(), 4.0f);
    EXPECT_FLOAT_EQ(p->connection.toneSlot()->preDrive.load(), 12.0f);
    EXPECT_FLOAT_EQ(p->connection.toneSlot()->preAlive.load(), 4.0f);
}

TEST(BusProcessor, TrackNameIsPublished)
{
    auto p = makeProcessor();
    // Properties without a name mean that the host has said nothing. They leave a new instance's
    // name empty and, at the end of the test, must not erase the name given in between.
    juce::AudioProcessor::TrackProperties none;
    p->updateTrackProperties(none);
    EXPECT_EQ(p->connection.getName(), "");

    juce::AudioProcessor::TrackProperties named;
    named.name = "Mix Bus";
    p->updateTrackProperties(named);
    EXPECT_EQ(p->connection.getName(), "Mix Bus");
    // The name must also be found under the console id, which is how it is looked up through
    // discovery.
    EXPECT_EQ(p->connection.discovery.busName(p->connection.consoleId.load()), "Mix Bus");

    p->updateTrackProperties(none);
    EXPECT_EQ(p->connection.getName(), "Mix Bus");
}

TEST(BusProcessor, TimerAppliesGainMatchAndReleasesTheSwitch)
{
    auto p = makeProcessor();
    setParameter(*p, "gainmatch", 1.0f);
    // Stands in for a finished measurement: the result in dB, a flag to apply it and a flag to
    // release the switch. One tick must act on both flags.
    p->gainMatchResult.store(-3.5f);
    p->gainMatchApplyPending.store(true);
    p->gainMatchReleasePending.store(true);
    p->timerTick();
    // The value passes through the normalised range, where -3.5 dB is 8.5 / 24, so a small
    // rounding error is allowed.
    EXPECT_NEAR(getParameter(*p, "output"), -3.5f, 1.0e-4f);
    EXPECT_EQ(getParameter(*p, "gainmatch"), 0.0f);

    // A failed measurement only releases the switch: a result left from
    // elsewhere is not applied.
    setParameter(*p, "gainmatch", 1.0f);
    p->gainMatchResult.store(6.0f);
    // The apply flag is left alone this time. Output staying at -3.5 therefore also shows that the
    // first tick cleared that flag, or 6 dB would be applied now.
    p->gainMatchReleasePending.store(true);
    p->timerTick();
    EXPECT_NEAR(getParameter(*p, "output"), -3.5f, 1.0e-4f);
    EXPECT_EQ(getParameter(*p, "gainmatch"), 0.0f);
}

TEST(BusProcessor, EditorIsCreated)
{
    auto p = makeProcessor();
    EXPECT_TRUE(p->hasEditor());
    // Declared after the processor so that it is destroyed first, as an editor refers to its
    // processor until it is gone.
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
    ASSERT_NE(editor, nullptr);
}
