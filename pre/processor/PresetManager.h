#pragma once

#include "bus/common/UserPresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace rezazu::pre
{
/** The PRE's user preset folder: user application data / vendorFolder /
    "DADIRO ZIR" / "Presets". Creates nothing. */
juce::File presetDirectory(const juce::String& vendorFolder);

/** Copies "*.rozurazur" files of oldFolder into newFolder where no file of
    that name is; the old files stay. Every failure is silent. */
void migratePresets(const juce::File& oldFolder, const juce::File& newFolder);
} // namespace rezazu::pre

/** Maps PRE user preset names to "*.rozurazur" files of the folder
    "DEZEZA DODAR/DADIRO ZIR/Presets" and loads them into the PRE state
    ("levelmatch" stored as 0, the low-cut and quality migrations, the texts
    below). Everything else is rezazu::presets::UserPresetManager's: the
    legacy folders copied over on construction, listed files, deletion. A
    load leaves the console, the help settings, the model hold and the
    level-match state alone. Message thread only. */
class RozuraZurPresetManager : public rezazu::presets::UserPresetManager
{
public:
    static inline const juce::String extension{".rozurazur"};
    static inline const juce::String missingMessage{"The selected preset no longer exists."};
    static inline const juce::String damagedMessage{"The selected preset is damaged."};
    static inline const juce::String foreignMessage{"The selected file is not a DADIRO ZIR preset."};

    explicit RozuraZurPresetManager(juce::AudioProcessorValueTreeState& parameters);

    /** The PRE's side of its user presets. */
    static const rezazu::presets::PresetRules& rules();
};
