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

/** load() that reports its failure in error and returns null instead of
    ending the program (for a host that must first destroy the instances it
    already holds). */
std::unique_ptr<juce::AudioPluginInstance> tryLoad(juce::AudioPluginFormatManager& formats, const juce::String& path,
                                                   double rate, int block, juce::String& error);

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

/** Sets a parameter by the plug-in's ID to a value in its own text form
    ("0", "-3.5", "HIGH", "On"; "@x" the normalised value x), as a host's
    automation does; switches and choices also by index. Fails without a
    parameter of that ID or a value of that text. With verbose the value set
    is printed. */
juce::Result setParameter(juce::AudioPluginInstance& plugin, const ParameterTexts& texts, const juce::String& id,
                          const juce::String& value, bool verbose = false);

/** What a DAW does when it inserts a plug-in: prepare, one silent block (so
    that the host learns the latency: VST3 through the plug-in's
    notification, LV2 through its latency port after a run), release. The
    caller prepares again and renders from a fresh state. */
void warmUp(juce::AudioPluginInstance& plugin, double rate, int block);

/** The plug-in's own state blob inside a host's saved state (VST3: the
    component state in the host's XML; LV2: the state string in the host's
    Turtle), and the host state with that blob replaced. Empty when the host
    state holds none. */
juce::MemoryBlock pluginBlobOf(const juce::MemoryBlock& hostState, bool lv2);
juce::MemoryBlock withPluginBlob(const juce::MemoryBlock& hostState, bool lv2, const juce::MemoryBlock& blob);
} // namespace rezazu::host
