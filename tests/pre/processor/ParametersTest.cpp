/*
 * Pins what a host, a saved session or a user can see of the PRE: its parameters, their texts, the
 * table of characters and the processor's fixed answers. The expected values are written out here
 * instead of being read from the code under test, so a changed ID, range, default or order fails a
 * test. The tests work on freshly made processors that are never prepared for playback, which is
 * why current values can stand for defaults.
 */
#include "PreTestSupport.h"

#include "ModelResources.h"
#include "bus/common/VizeziPresetIdentity.h"
#include "pre/dsp/PreCharacters.h"
#include "pre/processor/PreParameters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rezazu::test;

namespace
{
// One parameter as the host should see it. Which fields are compared depends on the kind: range,
// skew and label for a float, the choice names for a choice, and isSwitch for the rest.
struct Expected
{
    const char* id;
    const char* name;
    float minimum, maximum, step, skew, defaultValue;
    const char* label;
    int version;
    std::vector<const char*> choices; // empty: float or switch
    bool isSwitch;
};

// Rows are in the processor's own order, because row i is compared with parameter i. Defaults are
// in the parameter's own units, so the 2 of bounceQuality is the index of HIGH. The ranges written
// for choices and switches are not compared with anything.
const std::vector<Expected> expected{
    {"input", "Input", -24, 24, 0.1f, 1, 0, " dB", 1, {}, false},
    {"model", "Preamp", 0, 7, 1, 1, 0, "", 1, {"12", "TR", "GR", "P1", "73", "25", "RED", "4K"}, false},
    {"eco", "Eco Quality", 0, 1, 1, 1, 0, "", 1, {}, true},
    {"headroom", "Headroom", 0, 24, 0.1f, 1, 20.4f, " dB", 1, {}, false},
    {"texture", "Texture", 0, 150, 0.1f, 1, 100, " %", 1, {}, false},
    {"mix", "Mix", 0, 100, 0.1f, 1, 100, " %", 1, {}, false},
    {"output", "Output", -24, 12, 0.1f, 1, 0, " dB", 1, {}, false},
    {"alive", "Alive", 0, 1, 1, 1, 1, "", 1, {}, true},
    {"mixlink", "Mix Link", 0, 1, 1, 1, 0, "", 1, {}, true},
    {"levelmatch", "Gain Match", 0, 1, 1, 1, 0, "", 1, {}, true},
    {"lowcut",
     "Low Cut",
     0,
     12,
     1,
     1,
     0,
     "",
     1,
     {"OFF", "30 Hz", "40 Hz", "50 Hz", "60 Hz", "70 Hz", "80 Hz", "100 Hz", "120 Hz", "160 Hz", "220 Hz", "300 Hz",
      "400 Hz"},
     false},
    {"lowcutslope", "Low Cut Slope", 0, 2, 1, 1, 1, "", 1, {"6 dB/oct", "12 dB/oct", "Bessel 12 dB/oct"}, false},
    {"lowcutfreq", "Low Cut Frequency", 20, 400, 0, 0.4097399115562439f, 50, " Hz", 2, {}, false},
    {"lowcutenabled", "Low Cut Enabled", 0, 1, 1, 1, 0, "", 2, {}, true},
    {"realtimeQuality", "Realtime Neural Quality", 0, 1, 1, 1, 0, "", 2, {"NORMAL", "HIGH"}, false},
    {"bounceQuality", "Bounce Quality", 0, 2, 1, 1, 2, "", 2, {"ECO", "NORMAL", "HIGH"}, false},
};
} // namespace

TEST(PreParameters, TheSixteenParametersAsTheHostSeesThem)
{
    auto p = makePre();
    const auto& params = p->getParameters();
    // Stops the test on a mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(params.size(), (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE(e.id);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[(int) i]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->paramID, e.id);
        EXPECT_EQ(withId->getVersionHint(), e.version);
        EXPECT_EQ(withId->getName(100), e.name);
        EXPECT_TRUE(withId->isAutomatable());
        EXPECT_FALSE(withId->isMetaParameter());
        EXPECT_EQ(withId->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // Nothing has set a parameter yet, so the raw value is the default, in the parameter's own
        // units and not as 0 to 1.
        EXPECT_FLOAT_EQ(getParameter(*p, e.id), e.defaultValue);
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*>(withId))
        {
            EXPECT_FLOAT_EQ(f->range.start, e.minimum);
            EXPECT_FLOAT_EQ(f->range.end, e.maximum);
            EXPECT_FLOAT_EQ(f->range.interval, e.step);
            EXPECT_EQ(f->range.skew, e.skew); // stored as the constant itself
            EXPECT_EQ(f->getLabel(), e.label);
        }
        else if (auto* c = dynamic_cast<juce::AudioParameterChoice*>(withId))
        {
            // Also catches a parameter that became a choice while its row lists none: the sizes
            // then differ and the test stops before it indexes the names.
            ASSERT_EQ(c->choices.size(), (int) e.choices.size());
            for (size_t k = 0; k < e.choices.size(); ++k)
                EXPECT_EQ(c->choices[(int) k], e.choices[k]);
        }
        else
        {
            // Neither float nor choice, so the row has to be marked as a switch and the parameter
            // has to be a bool.
            EXPECT_TRUE(e.isSwitch);
            EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(withId), nullptr);
        }
    }
}

TEST(PreParameters, MixAndLowCutFrequencyTexts)
{
    auto p = makePre();
    auto* mix = p->parameters.getParameter("mix");
    auto* freq = p->parameters.getParameter("lowcutfreq");
    struct TextCase
    {
        juce::AudioProcessorParameter* parameter;
        float value;
        const char* text;
    };
    for (const auto& c : std::vector<TextCase>{{mix, 12.5f, "12"},
                                               {mix, 13.5f, "14"},
                                               {mix, 99.6f, "100"},
                                               {freq, 90.0f, "90.0"},
                                               {freq, 123.46f, "123.5"}})
    {
        // getText takes the normalised 0 to 1 value, so the value in its own units is converted
        // first.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(c.parameter);
        // The mix is shown as a whole number with halves going to the even one: 12.5 gives 12 and
        // 13.5 gives 14. The frequency keeps one decimal, so 123.46 gives 123.5.
        EXPECT_EQ(c.parameter->getText(ranged->convertTo0to1(c.value), 100), c.text) << c.value;
    }
    struct ValueCase
    {
        juce::AudioProcessorParameter* parameter;
        const char* text;
        float value;
    };
    // A unit after the number is ignored, and a number outside the range ends at its nearest
    // limit: 150 gives 100 for the mix, 1000 gives 400 for the frequency.
    for (const auto& c : std::vector<ValueCase>{{mix, "150", 100.0f},
                                                {mix, "-3", 0.0f},
                                                {mix, "42 %", 42.0f},
                                                {freq, "90 Hz", 90.0f},
                                                {freq, "1000", 400.0f}})
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(c.parameter);
        // The parsed value comes back normalised; the tolerance covers the trip through the skewed
        // range in float.
        EXPECT_NEAR(ranged->convertFrom0to1(c.parameter->getValueForText(c.text)), c.value, 1e-3f) << c.text;
    }
    // Called without a range, so the limit of 100 comes from the mix's text function itself.
    EXPECT_FLOAT_EQ(rezazu::pre::mixFromText("150"), 100.0f);
    EXPECT_FLOAT_EQ(rezazu::pre::lowCutFrequencyFromText("1000 Hz"), 1000.0f); // the range clamps, not the text
    // The skew puts 90 Hz at the middle of the control.
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(freq);
    // With a skew, the range maps p to start + (end - start) * p^(1/skew). At p = 0.5 the power is
    // about 0.184, and 20 + 380 * 0.184 gives 90.
    EXPECT_NEAR(ranged->convertFrom0to1(0.5f), 90.0f, 1e-3f);
    EXPECT_FLOAT_EQ(rezazu::pre::lowCutFrequencySkew,
                    (float) (std::log(0.5) / std::log((90.0 - 20.0) / (400.0 - 20.0))));
}

// The table's order is that of the "model" parameter's choices: the codes here are the same eight,
// so index i means one character in both places.
TEST(PreParameters, CharactersWithTheirModelsNamesAndDescriptions)
{
    const auto& table = rezazu::pre::characters();
    const char* codes[] = {"12", "TR", "GR", "P1", "73", "25", "RED", "4K"};
    const char* names[] = {"API 512c", "Transformer pair", "Great River",     "A-Designs P1 Unit 2",
                           "1073",     "Electrodyne 2501", "Focusrite Red 1", "SSL 4000"};
    for (int i = 0; i < 8; ++i)
    {
        const auto& c = table[(size_t) i];
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(c.code, codes[i]);
        EXPECT_STREQ(c.modelName, names[i]);
        // The internal number is held both in the table and in modelChoiceToInternal; this keeps
        // the two in step.
        EXPECT_EQ(c.internal, rezazu::pre::modelChoiceToInternal[(size_t) i]);
        // Both file names have to lead to model data, so a renamed resource fails here. The
        // endings checked below show that the high and normal models are not swapped.
        EXPECT_FALSE(rezazu::resources::findModel(c.highModel).empty());
        EXPECT_FALSE(rezazu::resources::findModel(c.normalModel).empty());
        EXPECT_TRUE(juce::String(c.highModel).endsWith("Atomic96A2.nam"));
        EXPECT_TRUE(juce::String(c.normalModel).endsWith("Normal48.nam"));
        EXPECT_TRUE(juce::String(c.description).startsWith("Measured "));
    }
}

TEST(PreProcessor, FixedAnswersLayoutsAndIdentity)
{
    auto p = makePre();
    EXPECT_EQ(p->getName(), "PRE - DezezaDodar");
    EXPECT_DOUBLE_EQ(p->getTailLengthSeconds(), 0.18);
    EXPECT_FALSE(p->acceptsMidi() || p->producesMidi() || p->isMidiEffect());
    EXPECT_TRUE(p->hasEditor());
    EXPECT_EQ(p->getNumPrograms(), 1);
    EXPECT_EQ(p->getCurrentProgram(), 0);
    // Selecting a program that does not exist is ignored: the only one, 0, stays current.
    p->setCurrentProgram(5);
    EXPECT_EQ(p->getCurrentProgram(), 0);
    EXPECT_TRUE(p->getProgramName(0).isEmpty());
    EXPECT_EQ(p->parameters.state.getType().toString(), "ROZURAZUR");
    EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(p->parameters.state, "factory", "Init PRE"));
    EXPECT_EQ(p->connection.consoleId.load(), 0u); // starts unconnected
    // makePre() sets no layout for two channels, so this is the processor's own default.
    EXPECT_EQ(p->getTotalNumInputChannels(), 2);

    using Set = juce::AudioChannelSet;
    struct LayoutCase
    {
        Set in, out;
        bool ok;
    };
    // Input and output have to match, and only mono or stereo is taken; LCR is refused although
    // its two sides match.
    for (const auto& c : std::vector<LayoutCase>{{Set::mono(), Set::mono(), true},
                                                 {Set::stereo(), Set::stereo(), true},
                                                 {Set::mono(), Set::stereo(), false},
                                                 {Set::stereo(), Set::mono(), false},
                                                 {Set::createLCR(), Set::createLCR(), false}})
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p->checkBusesLayoutSupported(layout), c.ok)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
    // A layout with no input bus at all has to be refused as well.
    juce::AudioProcessor::BusesLayout none;
    none.outputBuses.add(Set::stereo());
    EXPECT_FALSE(p->checkBusesLayoutSupported(none));

    // The track name goes to the console's discovery entry; no name changes nothing.
    juce::AudioProcessor::TrackProperties track;
    track.name = "Lead Vocal";
    p->updateTrackProperties(track);
    EXPECT_EQ(p->connection.getName(), "Lead Vocal");
    p->updateTrackProperties({});
    EXPECT_EQ(p->connection.getName(), "Lead Vocal");

    // The caller owns the editor. Declared after p, it is destroyed first, while its processor
    // still exists.
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
    EXPECT_NE(editor, nullptr);
}
