/*
 * Defines the plug-in's parameters as one table and turns each row into a JUCE parameter.
 * createParameterLayout walks the rows in order and picks the parameter class by kind; the
 * processor passes the result to its parameter tree and then looks the values up by the same ids.
 */
#include "BusParameters.h"

#include "bus/common/SwitchParameter.h"

namespace rezazu::bus
{
using K = ParameterDefinition::Kind;

// The ids are also spelled out in the processor's constructor, migrateState and
// applyFactoryPreset, so a renamed id must change there too. The defaults equal factory row "Init
// BUS" and must move with it. migrateState has its own fill-in values: a state lacking aliveamount
// gets 100, not the 150 given here.
const std::array<ParameterDefinition, 18> parameterDefinitions{{
    {"drive", "Bus Drive", K::floating, 0.0f, 100.0f, 0.1f, 10.0f, " %", 1, {}},
    {"load", "Console Load", K::floating, 0.0f, 100.0f, 0.1f, 50.0f, " %", 1, {}},
    {"iron", "Iron", K::floating, 0.0f, 150.0f, 0.1f, 100.0f, " %", 1, {}},
    {"glue", "Glue", K::floating, 0.0f, 100.0f, 0.1f, 55.0f, " %", 1, {}},
    {"output", "Output", K::floating, -12.0f, 12.0f, 0.1f, 0.0f, " dB", 1, {}},
    {"character", "Bus Character", K::choice, 0, 0, 0, 0.0f, "", 1, {"OPEN", "IRON", "PUNCH"}},
    {"alive", "Alive", K::toggle, 0, 0, 0, 1.0f, "", 1, {}},
    {"gainmatch", "Gain Match", K::toggle, 0, 0, 0, 0.0f, "", 1, {}},
    {"mixlink", "Mix Link", K::toggle, 0, 0, 0, 1.0f, "", 1, {}},
    {"sweet", "Sweet", K::toggle, 0, 0, 0, 1.0f, "", 1, {}},
    {"meterview", "Meter View", K::choice, 0, 0, 0, 0.0f, "", 1, {"LEVEL", "LOUDNESS", "IMAGE"}},
    {"realtimeQuality", "Realtime Quality", K::choice, 0, 0, 0, 1.0f, "", 2, {"ECO", "NORMAL", "HIGH"}},
    {"bounceQuality", "Bounce Quality", K::choice, 0, 0, 0, 2.0f, "", 2, {"ECO", "NORMAL", "HIGH"}},
    {"breathe", "Console Breathe", K::choice, 0, 0, 0, 0.0f, "", 3, {"OFF", "SOFT", "DEEP"}},
    {"predrive", "Pre Drive", K::floating, 0.0f, 24.0f, 0.1f, 0.0f, " dB", 4, {}},
    {"aliveamount", "Pre Alive Amount", K::floating, 0.0f, 400.0f, 1.0f, 150.0f, " %", 5, {}},
    {"busaliveamount", "Bus Alive Amount", K::floating, 0.0f, 400.0f, 1.0f, 100.0f, " %", 6, {}},
    {"sweetamount", "Sweet Amount", K::floating, 0.0f, 200.0f, 1.0f, 100.0f, " %", 7, {}},
}};

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& definition : parameterDefinitions)
    {
        // JUCE orders Audio Unit parameters by version hint first, so a new parameter needs a
        // higher hint than the existing ones to leave their order alone.
        const juce::ParameterID id{definition.id, definition.versionHint};
        // There is no default branch: a new Kind without a case here would add no parameter, and
        // lookups of its id would return null.
        switch (definition.kind)
        {
            case K::floating:
                layout.add(std::make_unique<juce::AudioParameterFloat>(
                    id, definition.name,
                    juce::NormalisableRange<float>(definition.minimum, definition.maximum, definition.step),
                    definition.defaultValue, juce::AudioParameterFloatAttributes().withLabel(definition.label)));
                break;
            // All three choice names are read, so a choice row must fill all three. The default is
            // an index: 2.0 for bounceQuality selects HIGH.
            case K::choice:
                layout.add(std::make_unique<juce::AudioParameterChoice>(
                    id, definition.name,
                    juce::StringArray(definition.choices[0], definition.choices[1], definition.choices[2]),
                    (int) definition.defaultValue));
                break;
            case K::toggle:
                layout.add(
                    std::make_unique<rezazu::SwitchParameter>(id, definition.name, definition.defaultValue > 0.5f));
                break;
        }
    }
    return layout;
}
} // namespace rezazu::bus
