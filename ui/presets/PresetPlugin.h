#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace rezazu
{
/** What the preset menu, the save dialog and the user preset writer need to
    know of a plug-in: everything in which the BUS (RARUVE VED) and the PRE
    (DADIRO ZIR) differ, as data. The plug-in is found from the type of its
    parameter tree. Immutable; any thread. */
struct VizeziPresetPlugin
{
    juce::String kind;               ///< "BUS" or "PRE": the save dialog's title and default name
    juce::String stateType;          ///< parameter tree type and root tag of a preset file
    juce::String productFolder;      ///< folder between the vendor folder and "Presets"
    juce::String extension;          ///< preset file extension, with its dot
    juce::String momentaryParameter; ///< stored as 0 in every preset
    juce::String installFailedText;  ///< a finished preset file could not be put in place
    juce::String deleteMissingText;  ///< the file to delete is gone

    static inline const juce::String vendorFolder{"DEZEZA DODAR"};

    /** The user preset folder: user application data / "DEZEZA DODAR" /
        product folder / "Presets". Creates nothing. */
    juce::File folder() const;

    static const VizeziPresetPlugin& bus();
    static const VizeziPresetPlugin& pre();

    /** The plug-in whose parameter tree has this type; null for others. */
    static const VizeziPresetPlugin* forStateType(const juce::Identifier& type);
};
} // namespace rezazu
