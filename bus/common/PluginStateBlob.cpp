/*
 * Turns state trees into framed binary blobs and back, and trims or repairs trees on the way.
 * Saving runs from writeState through savableText, which tries the whole tree and falls back to
 * its essentials, to writeText, which lays down the frame. Loading runs from readStateTree through
 * read, which checks the frame and parses the text, to dropUnsavableProperties. The help-state,
 * momentary-switch and value-repair functions are separate steps for the caller. ValueTree handles
 * share their data, so edits through a copied handle reach the caller's tree.
 */
#include "PluginStateBlob.h"

#include "StateNumbers.h"
#include "StateParams.h"
#include "XmlInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rezazu
{
namespace stateblob
{
namespace
{
void writeText(const juce::String& text, juce::MemoryBlock& destData)
{
    const auto* utf8 = text.toRawUTF8();
    const auto length = std::strlen(utf8);

    destData.reset();
    destData.setSize(8 + length + 1, true);
    auto* bytes = static_cast<unsigned char*>(destData.getData());
    // The fields are split by shifts, so the byte order does not depend on the machine: a length
    // of 300 (0x12c) is stored as 2c 01 00 00.
    const std::uint32_t fields[2] = {magic, (std::uint32_t) length};
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 4; ++i)
            bytes[4 * f + i] = (unsigned char) ((fields[f] >> (8 * i)) & 0xff);
    std::memcpy(bytes + 8, utf8, length);
    bytes[8 + length] = 0;
}
} // namespace

void write(const juce::XmlElement& xml, juce::MemoryBlock& destData)
{
    writeText(xml.toString(juce::XmlElement::TextFormat().singleLine()), destData);
}

std::unique_ptr<juce::XmlElement> read(const void* data, int sizeInBytes, juce::String* whyNot)
{
    auto reject = [whyNot](const char* reason) -> std::unique_ptr<juce::XmlElement>
    {
        if (whyNot != nullptr)
            *whyNot = reason;
        return {};
    };
    if (data == nullptr || sizeInBytes <= 8)
        return reject("the blob is shorter than its 9-byte frame");

    const auto* bytes = static_cast<const unsigned char*>(data);
    auto word = [bytes](int offset)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= (std::uint32_t) bytes[offset + i] << (8 * i);
        return v;
    };

    if (word(0) != magic)
        return reject("the blob does not start with \"VC2!\"");
    const std::uint32_t length = word(4);
    if (length == 0)
        return reject("the blob's text length is 0");

    // The text ends at its length, the end of the blob or a 0 byte; it may
    // hold no more than a preset file, and what lies beyond that is not read.
    const auto available = (std::size_t)(sizeInBytes - 8);
    // The stored length may claim more than arrived: a blob of 20 bytes claiming 500 leaves 12
    // bytes to look at.
    auto textLength = juce::jmin((std::size_t) length, available);
    const auto* text = reinterpret_cast<const char*>(bytes + 8);
    const auto mostBytes = (std::size_t) xmlinput::maxFileBytes;
    // Searching one byte past the limit lets a text of exactly mostBytes pass when a 0 byte ends
    // it. If a longer text has no 0 there, textLength stays above the limit and is refused below,
    // without a scan of the rest.
    if (const void* zero = std::memchr(text, 0, juce::jmin(textLength, mostBytes + 1)))
        textLength = (std::size_t)(static_cast<const char*>(zero) - text);
    if (textLength == 0)
        return reject("the blob's text is empty");
    if (textLength > mostBytes)
        return reject("the blob's text is longer than the 16 MiB a state may hold");

    juce::String why;
    auto xml = xmlinput::parse(text, textLength, &why);
    if (xml == nullptr && whyNot != nullptr)
        *whyNot = "the blob's text is not XML that can be read safely: " + why;
    return xml;
}

juce::ValueTree readStateTree(const void* data, int sizeInBytes, const juce::Identifier& type, juce::String& whyNot)
{
    auto root = read(data, sizeInBytes, &whyNot);
    if (root == nullptr)
        return {};
    if (!root->getTagName().equalsIgnoreCase(type.toString()))
    {
        whyNot = "it is a <" + root->getTagName() + "> state, not a <" + type.toString() + "> one";
        return {};
    }
    auto loaded = juce::ValueTree::fromXml(*root);
    if (!loaded.isValid())
    {
        whyNot = "its XML does not convert to a state tree";
        return {};
    }
    juce::ValueTree tree(type);
    tree.copyPropertiesAndChildrenFrom(loaded, nullptr);
    dropUnsavableProperties(tree);
    return tree;
}

namespace
{
template <std::size_t n>
bool isOneOf(const juce::Identifier& name, const std::array<const char*, n>& names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* own) { return name.toString() == own; });
}

bool fits(const juce::var& value)
{
    return !value.isString() || value.toString().getNumBytesAsUTF8() <= (std::size_t) maxPropertyBytes;
}

// Removes over-long values first, so that they do not use up places in the count of foreign
// properties that follows. Names are collected before anything is removed, because a removal
// shifts the indices of the properties behind it.
template <std::size_t n>
int dropBeyond(juce::ValueTree& node, const std::array<const char*, n>& own)
{
    juce::Array<juce::Identifier> tooLong;
    for (int i = 0; i < node.getNumProperties(); ++i)
        if (const auto name = node.getPropertyName(i); !fits(node.getProperty(name)))
            tooLong.add(name);
    for (const auto& name : tooLong)
        node.removeProperty(name, nullptr);

    // Room for all n own properties is set aside even when the node lacks some, since a later save
    // may add them.
    const int allowed = xmlinput::maxAttributes - (int) n;
    juce::Array<juce::Identifier> others;
    for (int i = 0; i < node.getNumProperties(); ++i)
        if (const auto name = node.getPropertyName(i); !isOneOf(name, own))
            others.add(name);
    // Counts down from the end, so the earliest foreign properties stay: with 10 of them and 8
    // allowed, indices 9 and 8 go and the loop stops at 7.
    for (int i = others.size(); --i >= allowed;)
        node.removeProperty(others[i], nullptr);
    return tooLong.size() + juce::jmax(0, others.size() - allowed);
}

// Applies the child limits at every depth below node; node itself is left to the caller, which
// gives the root its own list.
int dropInChildren(juce::ValueTree& node)
{
    int dropped = 0;
    for (auto child : node)
    {
        dropped += dropBeyond(child, ownChildProperties);
        dropped += dropInChildren(child);
    }
    return dropped;
}
} // namespace

int dropUnsavableProperties(juce::ValueTree& tree)
{
    if (!tree.isValid())
        return 0;
    return dropBeyond(tree, ownRootProperties) + dropInChildren(tree);
}

void dropInstanceProperties(juce::ValueTree& tree)
{
    for (const char* name : instanceProperties)
        tree.removeProperty(name, nullptr);
}

namespace
{
/** The root with the plug-ins' own properties and, per parameter, the
    last direct child naming it as PARAM {id, value}. */
juce::ValueTree essentials(const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    juce::ValueTree kept(tree.getType());
    for (const char* own : ownRootProperties)
        if (tree.hasProperty(own) && fits(tree.getProperty(own)))
            kept.setProperty(own, tree.getProperty(own), nullptr);
    // Walking backwards meets the last child of an id first, and the lookup in kept then skips the
    // earlier ones: from gain=1, pan=0, gain=2 it keeps gain=2, then pan=0. The kept children
    // therefore stand in reverse order.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild(i);
        const auto id = child.getProperty("id").toString();
        if (parameters.getParameter(id) == nullptr || stateparams::find(kept, id).isValid())
            continue;
        juce::ValueTree param("PARAM");
        param.setProperty("id", id, nullptr);
        if (child.hasProperty("value"))
            param.setProperty("value", child.getProperty("value"), nullptr);
        kept.appendChild(param, nullptr);
    }
    return kept;
}

juce::String textOf(const juce::ValueTree& tree, const juce::XmlElement::TextFormat& format)
{
    const auto xml = tree.createXml();
    return xml != nullptr ? xml->toString(format) : juce::String();
}
} // namespace

juce::String savableText(const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters,
                         const juce::XmlElement::TextFormat& format)
{
    if (!tree.isValid())
        return {};
    const auto text = textOf(tree, format);
    const auto bytes = text.getNumBytesAsUTF8();
    if (bytes > 0 && bytes <= (std::size_t) xmlinput::maxFileBytes && xmlinput::check(text.toRawUTF8(), bytes) == nullptr)
        return text;
    return textOf(essentials(tree, parameters), format);
}

// destData keeps its old content when the tree is invalid or gives no text.
void writeState(const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters,
                juce::MemoryBlock& destData)
{
    if (!tree.isValid())
        return;
    const auto text = savableText(tree, parameters, juce::XmlElement::TextFormat().singleLine());
    if (text.isNotEmpty())
        writeText(text, destData);
}

juce::String formatConsoleGroup(std::uint64_t consoleId)
{
    // Lower-case digits, no leading zeros, "0" for 0; the cast keeps the bits.
    return juce::String::toHexString((juce::int64) consoleId);
}

// Each digit moves the id up by four bits, and unsigned arithmetic lets the top ones fall off.
// "0x1F" gives 31: the 0 adds nothing, x is skipped, then 1 * 16 + 15. Text without digits gives
// 0.
std::uint64_t parseConsoleGroup(const juce::String& text)
{
    std::uint64_t id = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (const int digit = juce::CharacterFunctions::getHexDigitValue(*p); digit >= 0)
            id = id * 16u + (std::uint64_t) digit;
    return id;
}

void writeHelpState(juce::ValueTree& state, bool followHelp, int helpLanguage)
{
    state.setProperty("followHelp", followHelp, nullptr);
    state.setProperty("helpLanguage", helpLanguage, nullptr);
}

// The two stores are separate, so another thread may briefly see the new followHelp with the old
// helpLanguage.
void takeHelpState(juce::ValueTree& tree, std::atomic<bool>& followHelp, std::atomic<std::int32_t>& helpLanguage)
{
    followHelp.store(statenumbers::flag(tree, "followHelp", false));
    helpLanguage.store(statenumbers::integer(tree, "helpLanguage", 0, 0, 3));
    tree.removeProperty("followHelp", nullptr);
    tree.removeProperty("helpLanguage", nullptr);
}
} // namespace stateblob

void clearMomentaryParameter(juce::ValueTree tree, const juce::String& parameterID)
{
    // An empty ID must stop here: a node without "id" reads as empty text, would match it, and
    // would have its "value" set to 0.
    if (!tree.isValid() || parameterID.isEmpty())
        return;
    if (tree.getProperty("id").toString() == parameterID)
        tree.setProperty("value", 0.0, nullptr);
    // Tested first, so that the property is zeroed where it exists and not added to nodes that
    // lack it.
    if (tree.hasProperty(parameterID))
        tree.setProperty(parameterID, 0.0, nullptr);
    for (auto child : tree)
        clearMomentaryParameter(child, parameterID);
}

int sanitiseParameterValues(juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    int changed = 0;
    for (auto child : state)
    {
        auto* parameter = parameters.getParameter(child.getProperty("id").toString());
        if (parameter == nullptr || !child.hasProperty("value"))
            continue;

        // Read with a checked reader: the framework's would overflow on
        // some texts, and turns text that is no number into 0.
        const auto& stored = child.getProperty("value");
        const auto value = statenumbers::number(stored);
        const auto& range = parameter->getNormalisableRange();
        // An unreadable or non-finite value takes the default, converted from 0..1 to the
        // parameter's own units. A finite one is clamped but not snapped to the range's steps.
        const double sound = value.has_value() && std::isfinite(*value)
                                 ? juce::jlimit((double) range.start, (double) range.end, *value)
                                 : (double) parameter->convertFrom0to1(parameter->getDefaultValue());
        // For a range of 0 to 1, text "1.5" becomes 1.0 and counts; text "0.5" becomes the number
        // 0.5 below but does not count, as its value stays the same.
        if (!value.has_value() || *value != sound) // also true for every non-finite value
            ++changed;
        // Text is replaced by the number (a var of another type always
        // replaces the stored one).
        if (!stored.isDouble() || (double) stored != sound)
            child.setProperty("value", sound, nullptr);
    }
    return changed;
}
} // namespace rezazu
