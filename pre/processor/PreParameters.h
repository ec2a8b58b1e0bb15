#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace rezazu::pre
{
/** One parameter of the PRE, as the host sees it. */
struct ParameterDefinition
{
    enum class Kind
    {
        floating,
        choice,
        toggle
    };

    /** Value-to-text and text-to-value of a floating parameter. */
    enum class Text
    {
        standard,  ///< the framework's default text
        wholeMix,  ///< "Mix": rounded to an integer (halves to even), text read clamped to 0..100
        frequency, ///< "Low Cut Frequency": one decimal place, text read unclamped (the range clamps)
    };

    const char* id;
    const char* name;
    Kind kind;
    float minimum; // floating only
    float maximum;
    float step;
    float skew;
    float defaultValue; // value, choice index or 0/1
    const char* label;  // floating only
    Text text;
    int versionHint;
    juce::StringArray choices; // choice only
};

/** The skew of "lowcutfreq": log 0.5 / log((90 - 20) / (400 - 20)), which puts
    90 Hz at the middle of the control. Stored as this constant. */
inline constexpr float lowCutFrequencySkew = 0.4097399115562439f;

/** The 16 parameters in host order. */
const std::array<ParameterDefinition, 16>& parameterDefinitions();

/** Builds the parameter layout from parameterDefinitions(). */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The text functions of "Mix" and "Low Cut Frequency". */
juce::String mixToText(float value, int maximumLength);
float mixFromText(const juce::String& text);
juce::String lowCutFrequencyToText(float value, int maximumLength);
float lowCutFrequencyFromText(const juce::String& text);

/** One preamp character, by "model" choice index. */
struct Character
{
    const char* code;        ///< the choice string
    int internal;            ///< the DSP variant (modelChoiceToInternal)
    const char* modelName;   ///< display name handed to the model host
    const char* highModel;   ///< 96 kHz model file (HIGH)
    const char* normalModel; ///< 48 kHz model file (NORMAL)
    const char* description; ///< the text the editor shows
};

const std::array<Character, 8>& characters();
} // namespace rezazu::pre
