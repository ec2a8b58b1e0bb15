#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace rezazu::host
{
/** Exits the program with status 2 and the message on standard error. */
[[noreturn]] void fail(const juce::String& message);

/** The URI the LV2 bundle's manifest declares first. */
juce::String lv2UriOfBundle(const juce::File& bundle);

/** Loads a VST3 or LV2 bundle the way a DAW does (never by linking the
    processor), instantiated for rate and block; fails the program when it
    cannot. */
std::unique_ptr<juce::AudioPluginInstance> load(juce::AudioPluginFormatManager& formats, const juce::String& path,
                                                double rate, int block);

/** Every input and output bus of the instance set to stereo, as a DAW's
    stereo track does. */
void useStereo(juce::AudioPluginInstance& plugin);

/** A parameter by the plug-in's own ID (as the VST3 hash, the LV2 URI's last
    part or the bare ID) or else by name; null when there is none. */
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin, const juce::String& id);

/** Whether the hosted parameter stands for the plug-in's parameter id. */
bool isParameter(juce::AudioProcessorParameter& hosted, const juce::String& id);

/** A parameter of an LV2 bundle as hosts read it from the bundle's files
    (through lilv): range type, bounds, default and scale points. */
struct Lv2Parameter
{
    juce::String uri, id, label, range; // range: "Float", "Int", "Bool" (atom type) or empty
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
    bool hasDefault = false;
    struct Point
    {
        juce::String label;
        float value;
    };
    std::vector<Point> points; // sorted by value
};

/** Every writable parameter of the first plug-in of an LV2 bundle. */
std::vector<Lv2Parameter> readLv2Parameters(const juce::File& bundle);

/** How a host names and chooses values of one plug-in's parameters: through
    the LV2 bundle's scale points (JUCE's LV2 host only lists the labels of
    parameters with port properties, which parameters may not carry) or
    through the parameter itself (VST3). */
class ParameterTexts
{
public:
    /** For an LV2 bundle path the scale points are read from its files. */
    explicit ParameterTexts(const juce::String& pluginPath);

    /** The texts of a discrete parameter's values in order (empty for others). */
    juce::StringArray choices(juce::AudioProcessorParameter& p) const;
    /** The normalised value a text stands for, or -1 when none does. */
    float valueForText(juce::AudioProcessorParameter& p, const juce::String& text) const;
    /** The text of the parameter's current value. */
    juce::String currentText(juce::AudioProcessorParameter& p) const;
    /** The bundle's description of an LV2 parameter (null for VST3). */
    const Lv2Parameter* lv2(juce::AudioProcessorParameter& p) const;

private:
    std::vector<Lv2Parameter> lv2Parameters;
};

/** The plug-in's own state blob inside a host's saved state (VST3: the
    component state in the host's XML; LV2: the state string in the host's
    Turtle), and the host state with that blob replaced. Empty when the host
    state holds none. */
juce::MemoryBlock pluginBlobOf(const juce::MemoryBlock& hostState, bool lv2);
juce::MemoryBlock withPluginBlob(const juce::MemoryBlock& hostState, bool lv2, const juce::MemoryBlock& blob);
} // namespace rezazu::host
