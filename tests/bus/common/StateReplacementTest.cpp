// The shared state replacement on a small processor of its own: what both
// plug-ins rely on, tested without either of them.
#include "bus/common/StateReplacement.h"
#include "bus/common/SwitchParameter.h"
#include "tools/common/InertProcessor.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// The order in the layout matters: level comes first and so has index 0, which the listener test
// relies on. The defaults are 40, A and on.
struct Processor : rezazu::tools::InertProcessor
{
    Processor()
        : parameters(*this, nullptr, "STATE", layout())
    {
    }
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"level", 1}, "Level",
                                                          juce::NormalisableRange<float>(0.0f, 100.0f, 0.1f), 40.0f));
        l.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{"mode", 1}, "Mode",
                                                           juce::StringArray{"A", "B", "C"}, 0));
        l.add(std::make_unique<rezazu::SwitchParameter>(juce::ParameterID{"on", 1}, "On", true));
        return l;
    }
    const juce::String getName() const override { return "test"; }

    // Takes the value in the parameter's own units and converts it to the 0 to 1 that hosts use,
    // so level 70 is sent as 0.7. `get` reads back in the parameter's own units.
    void set(const char* id, float value)
    {
        auto* p = parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }
    float get(const char* id) { return parameters.getRawParameterValue(id)->load(); }

    juce::AudioProcessorValueTreeState parameters;
};

// A null value makes a child that names the parameter but has no value property. That is a
// different input from leaving the parameter out, and replaceState treats the two differently.
juce::ValueTree stateWith(std::initializer_list<std::pair<const char*, const char*>> children)
{
    juce::ValueTree state("STATE");
    for (const auto& [id, value] : children)
    {
        juce::ValueTree child("PARAM");
        child.setProperty("id", id, nullptr);
        if (value != nullptr)
            child.setProperty("value", value, nullptr);
        state.appendChild(child, nullptr);
    }
    return state;
}

// Keeps the last value heard for each parameter index, so the size of the map is the number of
// different parameters announced, not the number of calls.
struct Heard : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        values[index] = value;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    std::map<int, float> values;
};
} // namespace

TEST(StateReplacement, UnmentionedKeepValuesValuelessTakeDefaultsAndSavedStatesAreComplete)
{
    Processor p;
    // The three values are moved away from their defaults first. Otherwise a kept value and a
    // reset one would look the same: mode has to stay at 2 and not fall to 0, and the switch has
    // to go from 0 back to 1.
    p.set("level", 12.3f);
    p.set("mode", 2.0f);
    p.set("on", 0.0f);
    rezazu::statereplacement::replaceState(p.parameters, stateWith({{"level", "70"}, {"on", nullptr}}));
    EXPECT_FLOAT_EQ(p.get("level"), 70.0f);
    EXPECT_EQ(p.get("mode"), 2.0f); // not mentioned: kept
    EXPECT_EQ(p.get("on"), 1.0f);   // mentioned without a value: its default

    const auto saved = rezazu::statereplacement::copyCompleteState(p.parameters);
    // The saved state names the three parameters, including mode, which the replacing state left
    // out. The loop then checks that none is doubled or lacks its value.
    EXPECT_EQ(saved.getNumChildren(), 3);
    for (const char* id : {"level", "mode", "on"})
    {
        int found = 0;
        for (const auto& child : saved)
            if (child.getProperty("id").toString() == id)
            {
                ++found;
                EXPECT_TRUE(child.hasProperty("value")) << id;
            }
        EXPECT_EQ(found, 1) << id;
    }
    EXPECT_EQ((int) saved.getChildWithProperty("id", "mode").getProperty("value"), 2);
}

TEST(StateReplacement, SwitchesAnswerTheStepAHostValueStandsFor)
{
    Processor p;
    auto* on = p.parameters.getParameter("on");
    for (const auto& [set, read] : std::initializer_list<std::pair<float, float>>{
             {0.47f, 0.0f}, {0.5f, 1.0f}, {0.93f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}})
    {
        on->setValueNotifyingHost(set);
        EXPECT_EQ(on->getValue(), read) << set;
        EXPECT_EQ(p.get("on"), read) << set;
    }
}

TEST(StateReplacement, OnlyAnLv2WrapperIsToldEveryValue)
{
    for (const auto wrapper : {juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3,
                               juce::AudioProcessor::wrapperType_AudioUnit})
    {
        // The processor takes its wrapper type when it is constructed, so the type is set just
        // before. It is reset right after, or processors created later would inherit it.
        juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
        Processor p;
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        // Changed before the listener is added, so this change is not heard and the map holds just
        // what the announcement sends.
        p.set("level", 55.5f);
        Heard heard;
        p.addListener(&heard);
        rezazu::statereplacement::announceParameterValues(p);
        const bool lv2 = wrapper == juce::AudioProcessor::wrapperType_LV2;
        EXPECT_EQ(heard.values.size(), lv2 ? 3u : 0u);
        if (lv2)
        {
            // Listeners receive the 0 to 1 form, about 0.555 here and not 55.5, which is why
            // getValue is compared and not the stored value.
            EXPECT_EQ(heard.values[0], p.parameters.getParameter("level")->getValue());
        }
        // `heard` is declared after `p` and destroyed before it, so it must be taken off the list
        // while both exist.
        p.removeListener(&heard);
    }
}
