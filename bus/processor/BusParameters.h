#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace rezazu::bus
{
/** One parameter of the BUS, as the host sees it. */
struct ParameterDefinition
{
    enum class Kind
    {
        floating,
        choice,
        toggle
    };

    const char* id;
    const char* name;
    Kind kind;
    float minimum; // floating only
    float maximum;
    float step;
    float defaultValue; // value, choice index or 0/1
    const char* label;  // floating only
    int versionHint;
    std::array<const char*, 3> choices; // choice only
};

/** The 18 parameters in host order. */
extern const std::array<ParameterDefinition, 18> parameterDefinitions;

/** Builds the parameter layout from parameterDefinitions. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace rezazu::bus
