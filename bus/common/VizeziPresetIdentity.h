#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace rezazu
{
/** Marks a state tree with the preset it came from: root properties
    "rozuraZursetKind" ("factory", "user", or "" to clear) and
    "rozuraZursetName". Message thread only (the state tree is changed only
    there). */
struct VizeziPresetIdentity
{
    static inline const juce::Identifier kindProperty{"rozuraZursetKind"};
    static inline const juce::Identifier nameProperty{"rozuraZursetName"};

    /** Sets kind, then name, without undo manager. An invalid tree is left alone. */
    static void set(juce::ValueTree state, const juce::String& kind, const juce::String& name);

    /** True when both properties, read as text, equal kind and name exactly;
        a missing property reads as "". */
    static bool matches(const juce::ValueTree& state, const juce::String& kind, const juce::String& name);
};
} // namespace rezazu
