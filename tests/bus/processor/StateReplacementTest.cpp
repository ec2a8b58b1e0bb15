// How a restored state or a loaded preset replaces the live parameters, and
// what the host then reads: unmentioned parameters keep their values, every
// saved blob holds every value, switches and choices set between their steps
// read back the restored step, and an LV2 wrapper hears every value after
// preparation and after each restore.
#include "ProcessorTestSupport.h"

#include "bus/common/PluginStateBlob.h"
#include "bus/processor/PresetManager.h"
#include "tools/common/StateEdits.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace rezazu::test;

namespace
{
juce::MemoryBlock saved(DuzavuRevAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    return blob;
}

/** id -> "value" text of every PARAM child of a blob (see
    rezazu::tools::parameterValues). */
std::map<juce::String, juce::String> paramValues(const juce::MemoryBlock& blob)
{
    auto xml = rezazu::stateblob::read(blob.getData(), (int) blob.getSize());
    return xml != nullptr ? rezazu::tools::parameterValues(*xml) : std::map<juce::String, juce::String>{};
}

/** A saved blob whose PARAM children are edited: ids in `drop` are removed,
    ids in `strip` lose their "value". */
juce::MemoryBlock edited(const juce::MemoryBlock& blob, const juce::StringArray& drop, const juce::StringArray& strip)
{
    auto xml = rezazu::stateblob::read(blob.getData(), (int) blob.getSize());
    rezazu::tools::dropOrStripParameters(*xml, drop, strip);
    juce::MemoryBlock out;
    rezazu::stateblob::write(*xml, out);
    return out;
}

void expectEveryParameterSavedOnceWithAValue(DuzavuRevAudioProcessor& p)
{
    const auto values = paramValues(saved(p));
    EXPECT_EQ(values.size(), (size_t) p.getParameters().size());
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(param)->paramID;
        ASSERT_EQ(values.count(id), 1u) << id;
        EXPECT_NE(values.at(id), "(none)") << id;
        EXPECT_NE(values.at(id), "(twice)") << id;
    }
}

struct Listened : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        heard[index] = value;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    std::map<int, float> heard;
};
} // namespace

TEST(BusStateReplacement, UnmentionedParametersKeepTheirValuesAndEverySavedBlobHoldsEveryValue)
{
    struct Case
    {
        const char* id;
        float live;     // the value before the restore
        bool valueless; // the blob has the child without "value" (else no child at all)
        float expected; // after the restore
    };
    // (Parameters that older states lack, such as "sweetamount", are not
    // unmentioned: the migration appends them with fixed values.)
    const Case cases[] = {
        {"glue", 20.0f, false, 20.0f},   {"mixlink", 0.0f, false, 0.0f}, {"character", 2.0f, false, 2.0f},
        {"output", -6.0f, false, -6.0f}, {"glue", 20.0f, true, 55.0f},   {"mixlink", 0.0f, true, 1.0f},
    };
    const auto defaults = saved(*makeProcessor());
    for (const bool throughPreset : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(c.id) + (c.valueless ? " without value" : " missing") +
                         (throughPreset ? ", preset" : ", state"));
            auto p = makeProcessor();
            setParameter(*p, c.id, c.live);
            setParameter(*p, "drive", 33.0f); // the blob sets drive back to 10
            const auto blob = c.valueless ? edited(defaults, {}, {c.id}) : edited(defaults, {c.id}, {});
            if (throughPreset)
            {
                auto xml = rezazu::stateblob::read(blob.getData(), (int) blob.getSize());
                const auto file = testHome().getChildFile("replacement.duzavurev");
                ASSERT_TRUE(xml->writeTo(file));
                DuzavuRevPresetManager presets(p->parameters);
                ASSERT_TRUE(presets.loadPresetFile(file, "replacement").wasOk());
            }
            else
                p->setStateInformation(blob.getData(), (int) blob.getSize());
            EXPECT_EQ(getParameter(*p, c.id), c.expected);
            EXPECT_FLOAT_EQ(getParameter(*p, "drive"), 10.0f);
            expectEveryParameterSavedOnceWithAValue(*p);

            // The next blob carries the kept value, so a later restore of it
            // gives the same value again, whatever the live value then is.
            const auto again = saved(*p);
            setParameter(*p, c.id, c.expected > 0.5f ? 0.0f : 1.0f);
            p->setStateInformation(again.getData(), (int) again.getSize());
            EXPECT_EQ(getParameter(*p, c.id), c.expected);
        }
}

TEST(BusStateReplacement, ValuesSetBetweenStepsReadBackAsTheRestoredStep)
{
    // A host may set switches and choices to any normalised value; after a
    // restore it reads back exactly the restored value, in random order and
    // over repeats, and the momentary gain match reads off.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    auto p = makeProcessor();
    for (int round = 0; round < 4; ++round)
    {
        auto params = p->getParameters();
        std::shuffle(params.begin(), params.end(), random);
        for (auto* param : params)
            param->setValueNotifyingHost(round == 0 ? 0.47f : any(random));
        std::map<juce::AudioProcessorParameter*, float> before;
        for (auto* param : params)
            before[param] = param->getValue();
        const auto blob = saved(*p);

        std::shuffle(params.begin(), params.end(), random);
        for (auto* param : params)
            param->setValueNotifyingHost(round == 0 ? 0.3f : any(random));
        p->setStateInformation(blob.getData(), (int) blob.getSize());

        for (auto* param : p->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
            SCOPED_TRACE(ranged->paramID + " round " + juce::String(round));
            // What the host reads is a value of the parameter's own grid...
            EXPECT_EQ(param->getValue(), ranged->convertTo0to1(ranged->convertFrom0to1(param->getValue())));
            // ...and the one it read before the save (gain match: always off).
            EXPECT_FLOAT_EQ(param->getValue(), ranged->paramID == "gainmatch" ? 0.0f : before[param]);
        }
    }
    // A switch set to 0.47 reads 0 at once.
    auto* alive = p->parameters.getParameter("alive");
    alive->setValueNotifyingHost(0.47f);
    EXPECT_EQ(alive->getValue(), 0.0f);
    EXPECT_EQ(getParameter(*p, "alive"), 0.0f);
}

TEST(BusStateReplacement, AnLv2WrapperHearsEveryValueAfterPreparationAndEachRestore)
{
    for (const auto wrapper : {juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3})
    {
        SCOPED_TRACE(juce::AudioProcessor::getWrapperTypeDescription(wrapper));
        testHome();
        juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
        auto p = std::make_unique<DuzavuRevAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        setParameter(*p, "glue", 20.0f);
        const auto blob = saved(*p);
        const auto expectedAnnounced = wrapper == juce::AudioProcessor::wrapperType_LV2 ? p->getParameters().size() : 0;

        Listened listened;
        p->addListener(&listened);
        p->prepareToPlay(48000.0, 512);
        EXPECT_EQ((int) listened.heard.size(), expectedAnnounced);
        for (const auto& [index, value] : listened.heard)
            EXPECT_EQ(value, p->getParameters()[index]->getValue());

        listened.heard.clear();
        p->setStateInformation(blob.getData(), (int) blob.getSize()); // nothing changes
        EXPECT_EQ((int) listened.heard.size(), expectedAnnounced);
        if (expectedAnnounced > 0)
        {
            EXPECT_EQ(listened.heard.at(3), p->parameters.getParameter("glue")->getValue());
        }
        p->removeListener(&listened);
    }
}
