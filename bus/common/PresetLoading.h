#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Loading and deleting user preset files, for both plug-ins' preset
// managers: what a file must be to be loaded, what happens to its tree before
// it replaces the live state, and which file a listed name deletes. The two
// plug-ins differ only in the data of PresetRules.
//
// Message thread (the state tree is changed only there).
namespace rezazu::presets
{
/** One plug-in's side of its user presets: what its preset manager, the
    kit's preset menu and its user preset writer need to know of it. Static
    data of each plug-in (DuzavuRevPresetManager::rules(),
    RozuraZurPresetManager::rules()); any thread. */
struct PresetRules
{
    /** The folder every plug-in's preset folder is in. */
    static inline const juce::String vendorFolder{"DEZEZA DODAR"};

    /** "BUS" or "PRE": the save dialog's title and default name. */
    juce::String kind;
    /** The parameter tree's type: the root tag of a preset file. */
    juce::String stateType;
    /** The folder between the vendor folder and "Presets". */
    juce::String productFolder;
    /** Of every preset file, with its dot. */
    juce::String extension;
    /** The switch stored as 0 whatever a file holds ("gainmatch", "levelmatch"). */
    juce::String momentaryParameter;
    /** Appends the PARAM children older presets lack. */
    std::function<void(juce::ValueTree&)> migrate;
    /** The texts of a failed load: no regular file there, not readable as
        XML, and a root that is not the plug-in's tree type. */
    juce::String missingText, damagedText, foreignText;
    /** A finished preset file could not be put in place; the file to delete
        is gone. */
    juce::String installFailedText, deleteMissingText;

    /** The current preset folder: user application data / vendorFolder /
        productFolder / "Presets". Creates nothing. */
    juce::File folder() const;
};

/** Loads the user preset file into the parameter tree:
    1. no regular file at the path (nothing there, a folder): missingText;
    2. the file is read as XML through the one reader of outside XML that
       the state blob shares (readXmlFile); nothing readable: damagedText;
    3. the root tag must be the tree's type exactly (case counts) and give a
       valid tree: foreignText;
    4. the instance's own root properties (help, console, model link or
       hold: stateblob::instanceProperties) are dropped, since a preset
       changes none of them and a console carried in the live state would be
       saved with the next state and joined when that is restored;
       properties a save could not write back are dropped
       (stateblob::dropUnsavableProperties), the momentary switch is set to
       0, the migration runs, values that are no number, non-finite or
       out of range are replaced (sanitiseParameterValues), the identity
       becomes ("user", name) with the name as the caller gave it;
    5. the tree replaces the live state (parameters the file does not mention
       keep their values; the host reads every value).
    On failure the live state is untouched. Only the parameter state
    changes: help settings, console and the processor's other members are
    the caller's. */
juce::Result loadUserPreset(juce::AudioProcessorValueTreeState& parameters, const juce::File& file,
                            const juce::String& name, const PresetRules& rules);

/** The root element of a user preset file, or null when the file cannot be
    read as XML. Every preset load goes through here. */
std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file);

/** Deletes the user preset file listed under exactly this name in folder
    (resolvePresetFile): false when there is none, never the file of another
    name (falling back to the sanitised name's file would delete another
    preset when the listed one is already gone). */
bool deleteListedPreset(const juce::File& folder, const juce::String& name, const juce::String& extension);
} // namespace rezazu::presets
