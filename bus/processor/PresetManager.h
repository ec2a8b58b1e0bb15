#pragma once

#include "bus/common/UserPresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace rezazu::bus
{
/** The BUS's user preset folder: user application data / vendorFolder /
    "RARUVE VED" / "Presets". Creates nothing. */
juce::File presetDirectory(const juce::String& vendorFolder);

/** Copies "*.duzavurev" files of oldFolder into newFolder where absent. */
void migratePresets(const juce::File& oldFolder, const juce::File& newFolder);
} // namespace rezazu::bus

/** Maps BUS user preset names to "*.duzavurev" files of the folder
    "DEZEZA DODAR/RARUVE VED/Presets" and loads them into the BUS state
    ("gainmatch" stored as 0, the BUS state migration, the texts below).
    Everything else is rezazu::presets::UserPresetManager's: the legacy
    folders copied over on construction, listed files, deletion. Message
    thread only. */
class DuzavuRevPresetManager : public rezazu::presets::UserPresetManager
{
public:
    static inline const juce::String extension{".duzavurev"};
    static inline const juce::String missingMessage{"The selected preset is missing or damaged."};
    static inline const juce::String foreignMessage{"The selected file is not a RARUVE VED preset."};

    explicit DuzavuRevPresetManager(juce::AudioProcessorValueTreeState& parameters);

    /** The BUS's side of its user presets. */
    static const rezazu::presets::PresetRules& rules();
};
