/*
 * Holds two constant tables, the host parameters and the preamp characters, and turns the first
 * into the JUCE parameter layout. createParameterLayout() walks the definitions in order, picks a
 * parameter class by kind and, for floating ones, lets the text field choose between the converter
 * pairs defined here and the framework's own text. Both tables are function-local statics, built
 * on the first call and read-only afterwards. The "model" choices and characters() are tied
 * together by position alone, so a change of order in one needs the same change in the other.
 */
#include "PreParameters.h"

#include "bus/common/SwitchParameter.h"
#include "pre/dsp/PreCharacters.h"

#include <cmath>

namespace rezazu::pre
{
using K = ParameterDefinition::Kind;
using T = ParameterDefinition::Text;

const std::array<ParameterDefinition, 16>& parameterDefinitions()
{
    // Choice and toggle rows leave the range at 0 because the layout reads it for floating rows
    // only. The default of a choice is an index: 1 for "lowcutslope" selects "12 dB/oct", 2 for
    // "bounceQuality" selects "HIGH". A step of 0, as in "lowcutfreq", means the value is not
    // snapped. The ids are the keys under which values are stored in saved state, so renaming one
    // detaches old sessions from it.
    static const std::array<ParameterDefinition, 16> definitions{{
        {"input", "Input", K::floating, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, " dB", T::standard, 1, {}},
        {"model", "Preamp", K::choice, 0, 0, 0, 1, 0.0f, "", T::standard, 1,
         juce::StringArray{"12", "TR", "GR", "P1", "73", "25", "RED", "4K"}},
        {"eco", "Eco Quality", K::toggle, 0, 0, 0, 1, 0.0f, "", T::standard, 1, {}},
        {"headroom", "Headroom", K::floating, 0.0f, 24.0f, 0.1f, 1.0f, 20.4f, " dB", T::standard, 1, {}},
        {"texture", "Texture", K::floating, 0.0f, 150.0f, 0.1f, 1.0f, 100.0f, " %", T::standard, 1, {}},
        {"mix", "Mix", K::floating, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, " %", T::wholeMix, 1, {}},
        {"output", "Output", K::floating, -24.0f, 12.0f, 0.1f, 1.0f, 0.0f, " dB", T::standard, 1, {}},
        {"alive", "Alive", K::toggle, 0, 0, 0, 1, 1.0f, "", T::standard, 1, {}},
        {"mixlink", "Mix Link", K::toggle, 0, 0, 0, 1, 0.0f, "", T::standard, 1, {}},
        {"levelmatch", "Gain Match", K::toggle, 0, 0, 0, 1, 0.0f, "", T::standard, 1, {}},
        {"lowcut", "Low Cut", K::choice, 0, 0, 0, 1, 0.0f, "", T::standard, 1,
         juce::StringArray{"OFF", "30 Hz", "40 Hz", "50 Hz", "60 Hz", "70 Hz", "80 Hz", "100 Hz", "120 Hz", "160 Hz",
                           "220 Hz", "300 Hz", "400 Hz"}},
        {"lowcutslope", "Low Cut Slope", K::choice, 0, 0, 0, 1, 1.0f, "", T::standard, 1,
         juce::StringArray{"6 dB/oct", "12 dB/oct", "Bessel 12 dB/oct"}},
        {"lowcutfreq",
         "Low Cut Frequency",
         K::floating,
         20.0f,
         400.0f,
         0.0f,
         lowCutFrequencySkew,
         50.0f,
         " Hz",
         T::frequency,
         2,
         {}},
        {"lowcutenabled", "Low Cut Enabled", K::toggle, 0, 0, 0, 1, 0.0f, "", T::standard, 2, {}},
        {"realtimeQuality", "Realtime Neural Quality", K::choice, 0, 0, 0, 1, 0.0f, "", T::standard, 2,
         juce::StringArray{"NORMAL", "HIGH"}},
        {"bounceQuality", "Bounce Quality", K::choice, 0, 0, 0, 1, 2.0f, "", T::standard, 2,
         juce::StringArray{"ECO", "NORMAL", "HIGH"}},
    }};
    return definitions;
}

// The unnamed argument is the maximum length the framework passes in; it is ignored, since a value
// of 0..100 needs at most three digits.
juce::String mixToText(float value, int)
{
    // Halves go to the even neighbour (12.5 reads "12", 13.5 reads "14").
    return juce::String((int) std::nearbyint(value));
}

float mixFromText(const juce::String& text)
{
    // getFloatValue() reads the leading number and gives 0 when there is none, so "150 %" becomes
    // 100, "-5" becomes 0 and "abc" becomes 0.
    return juce::jlimit(0.0f, 100.0f, text.getFloatValue());
}

juce::String lowCutFrequencyToText(float value, int)
{
    // A fixed single decimal, so 50 reads "50.0"; the unit comes from the parameter's label.
    return juce::String(value, 1);
}

float lowCutFrequencyFromText(const juce::String& text)
{
    // "1000" is returned as 1000 here; the parameter's range then brings it down to 400.
    return text.getFloatValue();
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& d : parameterDefinitions())
    {
        // The version hint is part of the JUCE id and lets Audio Unit hosts keep a stable
        // parameter order when later releases add some. The last four rows carry 2, the earlier
        // ones 1.
        const juce::ParameterID id{d.id, d.versionHint};
        switch (d.kind)
        {
            case K::floating:
            {
                auto attributes = juce::AudioParameterFloatAttributes().withLabel(d.label);
                // Standard rows match neither branch and keep the framework's conversion.
                if (d.text == T::wholeMix)
                    attributes =
                        attributes.withStringFromValueFunction(mixToText).withValueFromStringFunction(mixFromText);
                else if (d.text == T::frequency)
                    attributes = attributes.withStringFromValueFunction(lowCutFrequencyToText)
                                     .withValueFromStringFunction(lowCutFrequencyFromText);
                // A skew of 1 gives a linear control. For "lowcutfreq" the position is ((value -
                // 20) / 380) raised to the skew, so the default of 50 Hz sits at about 0.35 of the
                // travel.
                layout.add(std::make_unique<juce::AudioParameterFloat>(
                    id, d.name, juce::NormalisableRange<float>(d.minimum, d.maximum, d.step, d.skew), d.defaultValue,
                    attributes));
                break;
            }
            case K::choice:
                layout.add(std::make_unique<juce::AudioParameterChoice>(id, d.name, d.choices, (int) d.defaultValue));
                break;
            case K::toggle:
                // Toggle defaults are stored as floats, so 0.5 separates off from on; "alive" is
                // the one toggle that starts on.
                layout.add(std::make_unique<rezazu::SwitchParameter>(id, d.name, d.defaultValue > 0.5f));
                break;
        }
    }
    return layout;
}

const std::array<Character, 8>& characters()
{
    // The row number is the "model" choice index, and each row must use that same number in
    // modelChoiceToInternal. The 96 kHz file comes before the 48 kHz file. The pairs repeat those
    // of preCharacterModelFiles() in the same order, so a renamed model file has to be changed in
    // both tables.
    static const std::array<Character, 8> table{{
        {"12", modelChoiceToInternal[0], "API 512c", "RozuraZurApi512Atomic96A2.nam", "Api512Normal48.nam",
         "Measured compact 500-series discrete/transformer preamp: open, fast and punchy."},
        {"TR", modelChoiceToInternal[1], "Transformer pair", "RozuraZurTransformerAtomic96A2.nam",
         "TransformerNormal48.nam", "Measured dual-mono transformer pair: subtle iron, depth and magnetic memory."},
        {"GR", modelChoiceToInternal[2], "Great River", "RozuraZurGreatRiverAtomic96A2.nam", "GreatRiverNormal48.nam",
         "Measured wide-headroom discrete preamp: large, deep and open."},
        {"P1", modelChoiceToInternal[3], "A-Designs P1 Unit 2", "RozuraZurADesignsP1Atomic96A2.nam",
         "ADesignsP1Normal48.nam", "Measured focused Class-A/transformer preamp: present and controlled-creamy."},
        {"73", modelChoiceToInternal[4], "1073", "RozuraZurNeve1073Atomic96A2.nam", "Neve1073Normal48.nam",
         "Measured classic transformer-coupled console preamp: warm, dense and rounded."},
        {"25", modelChoiceToInternal[5], "Electrodyne 2501", "RozuraZurElectrodyne2501Atomic96A2.nam",
         "Electrodyne2501Normal48.nam",
         "Measured early discrete console preamp: clean and punchy with a hard late edge."},
        {"RED", modelChoiceToInternal[6], "Focusrite Red 1", "RozuraZurFocusriteRed1Atomic96A2.nam",
         "FocusriteRed1Normal48.nam", "Measured British transformer preamp: polished, solid and subtly authoritative."},
        {"4K", modelChoiceToInternal[7], "SSL 4000", "RozuraZurSsl4000Atomic96A2.nam", "Ssl4000Normal48.nam",
         "Measured 4000-series console preamp: immediate, controlled and rhythmically precise."},
    }};
    return table;
}
} // namespace rezazu::pre
