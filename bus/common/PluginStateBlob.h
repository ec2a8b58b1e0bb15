#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace rezazu
{
/** The plug-in state blob both processors write and read: the framework's
    binary XML wrapper. Layout (little-endian): magic "VC2!" (0x21324356),
    text length N = size - 9, N bytes of single-line UTF-8 XML, one 0 byte.

    All functions are pure helpers for the message thread.
*/
namespace stateblob
{
inline constexpr std::uint32_t magic = 0x21324356;

/** Replaces destData with the blob of xml. */
void write(const juce::XmlElement& xml, juce::MemoryBlock& destData);

/** The root element of a blob, or null when the blob is too short, has
    another magic, a length of 0, text longer than a preset file may be
    (xmlinput::maxFileBytes; the rest of a longer blob is not even looked
    at), or text that xmlinput::parse refuses; whyNot, when given, then
    receives which of these it was. Never reads outside
    [data, data + sizeInBytes). */
std::unique_ptr<juce::XmlElement> read(const void* data, int sizeInBytes, juce::String* whyNot = nullptr);

/** The state tree of a blob for a processor whose state type is `type`:
    read() as above, the root tag compared without regard to case, the XML
    turned into a tree, and its properties and children copied into a fresh
    tree of `type` itself (a host may hand back another case), keeping
    only what a save can write back (dropUnsavableProperties). An invalid
    tree when any of this fails, whyNot then saying why. */
juce::ValueTree readStateTree(const void* data, int sizeInBytes, const juce::Identifier& type, juce::String& whyNot);

/** The root properties the plug-ins set on a state tree they save or on
    the live tree (the preset identity, the help state, the console and the
    model link or hold). */
inline constexpr std::array<const char*, 7> ownRootProperties{
    "rozuraZursetKind", "rozuraZursetName", "followHelp", "helpLanguage",
    "consoleGroup",     "modelLinkEnabled", "modelHold"};

/** The properties the plug-ins set on the PARAM children of a state tree. */
inline constexpr std::array<const char*, 2> ownChildProperties{"id", "value"};

/** The root properties that describe an instance rather than its sound: a
    state blob carries them, a restore takes them out of the tree into the
    instance, and a preset never carries them into the live state (a
    preset's console would otherwise be saved with the next state, and the
    instance would join that console when it is restored). */
inline constexpr std::array<const char*, 5> instanceProperties{"followHelp", "helpLanguage", "consoleGroup",
                                                               "modelLinkEnabled", "modelHold"};

/** Removes the instanceProperties from the root of tree. */
void dropInstanceProperties(juce::ValueTree& tree);

/** The longest property value, in bytes of UTF-8, that a state or preset
    keeps. The plug-ins write nothing near it (the longest they write is a
    preset name, which a file name limits to 255 bytes); a longer property,
    whatever its name, is dropped as if it were absent, so that a huge
    attribute of a damaged or made-up state is not carried into every later
    save. */
inline constexpr int maxPropertyBytes = 4096;

/** What a load accepts, the next save must write so that it can be read
    again: the reader refuses an element with more than
    xmlinput::maxAttributes attributes, and saving adds properties to a
    tree (the help state and the console to the root, "value" to a PARAM
    child that had none). A tree about to become the live state therefore
    keeps, besides the plug-ins' own properties, at most
    maxAttributes - ownRootProperties.size() other properties on its root
    and maxAttributes - ownChildProperties.size() on every other element;
    properties beyond those (unknown to the plug-ins, from a damaged or
    made-up state or preset) are dropped, the last ones first. A property
    longer than maxPropertyBytes is dropped first, whatever its name.
    Returns the number dropped. */
int dropUnsavableProperties(juce::ValueTree& tree);

/** The text a save writes for a state tree: its XML in the given format,
    with the XML declaration. When that text would be refused by the next
    load (longer than xmlinput::maxFileBytes, or not passing
    xmlinput::check), which only carried content the plug-ins do not know
    can cause (many elements, or characters that escaping lengthens), the
    text of the tree's essentials is written instead: the root with the
    plug-ins' own properties, and for each parameter the last direct child
    that names it (the one the framework reads), as PARAM {id, value}. */
juce::String savableText(const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters,
                         const juce::XmlElement::TextFormat& format);

/** Replaces destData with the blob of a state tree, as savableText gives
    it in one line. Nothing is written for an invalid tree. */
void writeState(const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters,
                juce::MemoryBlock& destData);

/** Console id written as lower-case hexadecimal, "0" for 0. */
juce::String formatConsoleGroup(std::uint64_t consoleId);

/** Reads hexadecimal digits of either case, skipping every other
    character; digits beyond the sixteenth push the oldest out. */
std::uint64_t parseConsoleGroup(const juce::String& text);

/** The hover help's state both processors keep beside their parameters:
    "followHelp" (whether the help is on) and "helpLanguage" (0..3). */
void writeHelpState(juce::ValueTree& state, bool followHelp, int helpLanguage);

/** Takes the hover help's state out of a restored tree (absent: off, 0; the
    language clamped to 0..3; both read with statenumbers::flag and
    statenumbers::integer), removing both properties. */
void takeHelpState(juce::ValueTree& tree, std::atomic<bool>& followHelp, std::atomic<std::int32_t>& helpLanguage);
} // namespace stateblob

/** Sets the momentary switch parameterID to 0 everywhere in the tree: a
    node whose "id" is parameterID gets "value" 0, and a property named
    parameterID becomes 0. */
void clearMomentaryParameter(juce::ValueTree tree, const juce::String& parameterID);

/** A state about to replace the live one may carry "nan", "inf", text that
    is no number at all, numbers beyond any range ("1e11111111111") or values
    outside a parameter's range. Each direct child whose "id" names one of
    the parameters (as the framework finds them) and whose "value" does not
    read as a finite number (statenumbers::number) gets the parameter's
    default; finite values are clamped to the parameter's range. Every such
    value is then stored as a number, so that the framework never reads
    text of outside origin as one.
    Children of unknown IDs and children without "value" are left alone.
    Returns the number of values changed. */
int sanitiseParameterValues(juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);
} // namespace rezazu
