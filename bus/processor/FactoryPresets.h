#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>

namespace rezazu::bus
{
/** One factory preset of the BUS, in its parameters' own units. */
struct FactoryPreset
{
    const char* name;
    float drive, load, iron, glue;
    float output;    // dB
    float character; // choice index
    float alive;     // 0 or 1
    float sweet;     // 0 or 1
    float predrive;  // dB
    float aliveamount, busaliveamount, sweetamount;
    std::int32_t breathe; // choice index
};

/** The 14 factory presets in menu order; row 0 equals the defaults. */
extern const std::array<FactoryPreset, 14> factoryPresets;

/** Applies a row as the preset menu does: each parameter that exists, in
    the fixed order, inside its own change gesture with host notification;
    then the identity "factory" / the row's name. Message thread. */
void applyFactoryPreset(juce::AudioProcessorValueTreeState& parameters, const FactoryPreset& row);
} // namespace rezazu::bus
