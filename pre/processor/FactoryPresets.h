#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>

namespace rezazu::pre
{
/** One factory preset of the PRE, in its parameters' own units. */
struct FactoryPreset
{
    const char* name;
    std::int32_t model; ///< "model" choice index 0..7
    float input;        ///< dB
    float headroom;     ///< dB
    float texture;      ///< %
    float mix;          ///< %
    float output;       ///< dB
    float lowCutHz;     ///< low-cut frequency; 0 means the low cut is off
    std::int32_t slope; ///< "lowcutslope" choice index 0..2
    std::int32_t alive; ///< 0 or 1
};

/** The 11 factory presets in menu order; row 0 ("Init PRE") equals the
    parameter defaults and the identity a new instance starts with. */
extern const std::array<FactoryPreset, 11> factoryPresets;

/** Applies a row as the preset menu does, each step one host-notified change
    inside its own gesture, the value converted by the parameter's range:
    "model", "input", "headroom", "texture", "mix", "output", "lowcut" OFF,
    "lowcutfreq" the row's frequency (50 when it is 0), "lowcutenabled" on
    when the frequency is above 0, "lowcutslope", "levelmatch" 0, "alive";
    then the identity ("factory", the row's name). "eco", "mixlink" and the
    two qualities keep their values; a parameter the tree lacks is skipped.
    Message thread. */
void applyFactoryPreset(juce::AudioProcessorValueTreeState& parameters, const FactoryPreset& row);
} // namespace rezazu::pre
