/*
 * Builds the processor that takes the place of PRE in the preset tests. The constructor hands the
 * result of layout() to the parameter tree, whose state has the root tag ROZURAZUR, and then marks
 * that state as a factory preset.
 */
#include "PresetTestSupport.h"

namespace rezazu::test::prestandin
{
namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout layout()
{
    using Range = juce::NormalisableRange<float>;
    juce::AudioProcessorValueTreeState::ParameterLayout l;
    // Takes the range and the starting value in the parameter's own units, with steps of 0.01. The
    // id serves as the display name too.
    auto number = [&](const char* id, float low, float high, float initial) {
        l.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{id, 1}, id, Range(low, high, 0.01f),
                                                          initial));
    };
    // The choices are named by their index, "0" to count - 1, and initial is such an index.
    auto choice = [&](const char* id, int count, int initial)
    {
        juce::StringArray names;
        for (int i = 0; i < count; ++i)
            names.add(juce::String(i));
        l.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{id, 1}, id, names, initial));
    };
    auto toggle = [&](const char* id, bool initial) {
        l.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{id, 1}, id, initial));
    };

    choice("model", 8, 0);
    number("input", -24.0f, 24.0f, 0.0f);
    number("headroom", 0.0f, 30.0f, 20.4f);
    number("texture", 0.0f, 200.0f, 100.0f);
    number("mix", 0.0f, 100.0f, 100.0f);
    number("output", -24.0f, 24.0f, 0.0f);
    choice("lowcut", 8, 0);
    number("lowcutfreq", 20.0f, 200.0f, 50.0f);
    toggle("lowcutenabled", false);
    choice("lowcutslope", 3, 1);
    toggle("levelmatch", false);
    toggle("alive", true);
    toggle("eco", false);
    toggle("mixlink", false);
    choice("realtimeQuality", 3, 1);
    choice("bounceQuality", 3, 2);
    return l;
}
} // namespace

Processor::Processor()
    : rezazu::pictures::StandInProcessor("PRE - DezezaDodar")
    , parameters(*this, nullptr, "ROZURAZUR", layout())
{
    // Needs the finished tree, as it writes into its state.
    rezazu::VizeziPresetIdentity::set(parameters.state, "factory", "Init PRE");
}
} // namespace rezazu::test::prestandin
