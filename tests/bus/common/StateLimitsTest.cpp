// What a state or preset may hold and what a save writes, on a small
// processor of its own: the cap on a blob's text, properties too long to
// keep, the instance's own properties, the hover help read without the
// framework's overflow, and a save that always writes what the next load
// reads.
#include "bus/common/PluginStateBlob.h"
#include "bus/common/XmlInput.h"
#include "tools/common/InertProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
// The two parameters here set what the essentials test counts later: a reduced save holds one
// PARAM for level and one for mode.
struct Processor : rezazu::tools::InertProcessor
{
    Processor()
        : parameters(*this, nullptr, "STATE", layout())
    {
    }
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"level", 1}, "Level",
                                                          juce::NormalisableRange<float>(0.0f, 100.0f, 0.1f), 40.0f));
        l.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{"mode", 1}, "Mode",
                                                           juce::StringArray{"A", "B", "C"}, 0));
        return l;
    }
    const juce::String getName() const override { return "test"; }

    juce::AudioProcessorValueTreeState parameters;
};

// Builds a blob by hand: the magic number, the length field, then the text as given. The length is
// not derived from the text, so a caller can name a wrong one, and a closing 0 byte is present
// only if the caller puts it into the text.
juce::MemoryBlock framed(const std::string& text, std::uint32_t length)
{
    juce::MemoryBlock blob;
    const std::uint32_t fields[2] = {rezazu::stateblob::magic, length};
    for (const auto field : fields)
        for (int i = 0; i < 4; ++i)
        {
            // Low byte first, whatever the byte order of the machine: a length of 0x01020304 is
            // stored as 04 03 02 01.
            const auto byte = (char) (field >> (8 * i));
            blob.append(&byte, 1);
        }
    blob.append(text.data(), text.size());
    return blob;
}

/** A document of exactly `bytes` bytes: the root with one long attribute. */
std::string documentOf(std::size_t bytes)
{
    // The frame takes 12 + 3 = 15 bytes, so a document of 100 bytes gets 85 letters. The
    // subtraction is unsigned: asking for fewer than 15 bytes would wrap to a huge count.
    const std::string head = "<STATE big=\"", tail = "\"/>";
    return head + std::string(bytes - head.size() - tail.size(), 'a') + tail;
}

// The value is a var so that a test can store either a number or a text, such as one too long to
// keep.
juce::ValueTree param(const char* id, const juce::var& value)
{
    juce::ValueTree child("PARAM");
    child.setProperty("id", id, nullptr);
    child.setProperty("value", value, nullptr);
    return child;
}
} // namespace

TEST(StateLimits, ABlobsTextMayHoldWhatAPresetFileMay)
{
    const auto most = (std::size_t) rezazu::xmlinput::maxFileBytes;
    juce::String whyNot;

    const auto largest = documentOf(most);
    // The length field counts the text without its closing 0 byte, so the limit is met exactly by
    // the document and not by the blob, which is longer by the header and that byte.
    auto blob = framed(largest + '\0', (std::uint32_t) largest.size());
    EXPECT_NE(rezazu::stateblob::read(blob.getData(), (int) blob.getSize(), &whyNot), nullptr) << whyNot;

    // One byte more than the largest accepted document, so the two cases together pin the limit
    // from both sides.
    const auto longer = documentOf(most + 1);
    blob = framed(longer + '\0', (std::uint32_t) longer.size());
    EXPECT_EQ(rezazu::stateblob::read(blob.getData(), (int) blob.getSize(), &whyNot), nullptr);
    EXPECT_TRUE(whyNot.contains("16 MiB")) << whyNot;

    // Without a 0 byte and with a length that names all of it: the same.
    blob = framed(longer, 0xffffffffu);
    EXPECT_EQ(rezazu::stateblob::read(blob.getData(), (int) blob.getSize(), &whyNot), nullptr);
    EXPECT_TRUE(whyNot.contains("16 MiB")) << whyNot;

    // A long blob whose text ends early at a 0 byte holds only that text.
    const std::string small = "<STATE a=\"1\"/>";
    // What follows the 0 byte is by itself longer than the limit. A reader that measured the blob
    // instead of the text up to the 0 byte would refuse this one.
    blob = framed(small + '\0' + std::string(most + 100, 'x'), 0xffffffffu);
    const auto root = rezazu::stateblob::read(blob.getData(), (int) blob.getSize(), &whyNot);
    ASSERT_NE(root, nullptr) << whyNot;
    EXPECT_EQ(root->getStringAttribute("a"), "1");
}

TEST(StateLimits, PropertiesLongerThanAnyThePluginsWriteAreDropped)
{
    const int most = rezazu::stateblob::maxPropertyBytes;
    juce::ValueTree tree("STATE");
    // Exactly at the limit, so it must stay; the next property is one byte over and must go.
    tree.setProperty("kept", juce::String::repeatedString("k", most), nullptr);
    tree.setProperty("long", juce::String::repeatedString("l", most + 1), nullptr);
    // Counted in bytes of UTF-8: 2049 two-byte characters are 4098 bytes.
    tree.setProperty("wide", juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), most / 2 + 1), nullptr);
    tree.setProperty("rozuraZursetName", juce::String::repeatedString("n", most + 1), nullptr); // own ones too
    tree.setProperty("rozuraZursetKind", "user", nullptr);
    // A numeric property, not a text; it has to pass through untouched.
    tree.setProperty("number", 1.0e300, nullptr);
    // ValueTree is a handle to shared data, so `child` still refers to the node after it is
    // appended, and the checks below see what was removed from it through `tree`.
    auto child = param("level", juce::String::repeatedString("7", most + 1));
    child.setProperty("note", "short", nullptr);
    tree.appendChild(child, nullptr);

    // The four are long, wide and rozuraZursetName on the root, and value on the child, so the
    // count covers nested nodes as well.
    EXPECT_EQ(rezazu::stateblob::dropUnsavableProperties(tree), 4);
    EXPECT_TRUE(tree.hasProperty("kept"));
    EXPECT_TRUE(tree.hasProperty("rozuraZursetKind"));
    EXPECT_TRUE(tree.hasProperty("number"));
    for (const char* gone : {"long", "wide", "rozuraZursetName"})
        EXPECT_FALSE(tree.hasProperty(gone)) << gone;
    EXPECT_FALSE(child.hasProperty("value")); // the parameter then takes its default
    EXPECT_TRUE(child.hasProperty("note"));
    // A second pass finds nothing left to drop: what the first one kept is within the limit.
    EXPECT_EQ(rezazu::stateblob::dropUnsavableProperties(tree), 0);
}

TEST(StateLimits, InstancePropertiesAreDroppedAndNothingElse)
{
    juce::ValueTree tree("STATE");
    // Both rozuraZurset properties are in this list too, as they are set nowhere else and are
    // expected below. Dropping must therefore spare these two while removing the rest of the list.
    for (const char* own : rezazu::stateblob::ownRootProperties)
        tree.setProperty(own, "1", nullptr);
    tree.setProperty("other", "1", nullptr);
    rezazu::stateblob::dropInstanceProperties(tree);
    EXPECT_EQ(tree.getNumProperties(), 3);
    for (const char* kept : {"rozuraZursetKind", "rozuraZursetName", "other"})
        EXPECT_TRUE(tree.hasProperty(kept)) << kept;
}

TEST(StateLimits, HelpStateIsReadWithoutTheFrameworksOverflow)
{
    struct Case
    {
        const char *follow, *language;
        bool followHelp;
        int helpLanguage;
    };
    // The switch is on when the whole part of its text is not 0, or for a word such as "yes";
    // "0.5" has the whole part 0 and is off. The language is read as a leading whole number and
    // held within 0 to 3: twenty nines give 3, a negative number gives 0, "1e11111111111" stops at
    // the e and gives 1, and "nan" has no digits and gives 0.
    const Case cases[] = {
        {"1", "2", true, 2},
        {"-2147483648", "-2147483648", true, 0},
        {"4294967296", "99999999999999999999", true, 3},
        {"yes", "1e11111111111", true, 1},
        {"0.5", "nan", false, 0},
        {nullptr, nullptr, false, 0},
    };
    for (const auto& c : cases)
    {
        juce::ValueTree tree("STATE");
        if (c.follow != nullptr)
            tree.setProperty("followHelp", c.follow, nullptr);
        if (c.language != nullptr)
            tree.setProperty("helpLanguage", c.language, nullptr);
        // Both start at a value the case does not expect, the switch inverted and the language at
        // -1. The case with absent properties thus proves that defaults are stored, and not that
        // the variables were left alone.
        std::atomic<bool> followHelp{!c.followHelp};
        std::atomic<std::int32_t> helpLanguage{-1};
        rezazu::stateblob::takeHelpState(tree, followHelp, helpLanguage);
        const auto what = juce::String(c.follow != nullptr ? c.follow : "absent") + " / " +
                          (c.language != nullptr ? c.language : "absent");
        EXPECT_EQ(followHelp.load(), c.followHelp) << what;
        EXPECT_EQ(helpLanguage.load(), c.helpLanguage) << what;
        // Reading also takes the two properties out of the tree, so they do not stay behind in the
        // state that is loaded from it.
        EXPECT_EQ(tree.getNumProperties(), 0) << what;
    }
}

TEST(StateLimits, ASaveWritesTheWholeTreeWhenTheNextLoadReadsIt)
{
    Processor p;
    auto tree = p.parameters.copyState();
    // Holds the characters that XML must escape, so the comparison with the framework's text
    // covers escaping too.
    tree.setProperty("rozuraZursetName", "A & B <\"x\">", nullptr);
    tree.setProperty("unknown", "kept", nullptr);
    juce::ValueTree extra("EXTRA");
    extra.setProperty("x", 1, nullptr);
    tree.appendChild(extra, nullptr);

    // Unknown properties and children are kept as long as the text can be read back. The result
    // must equal the framework's own text in both layouts, with line breaks and without.
    for (const auto& format : {juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine()})
        EXPECT_EQ(rezazu::stateblob::savableText(tree, p.parameters, format), tree.createXml()->toString(format));

    juce::MemoryBlock ours, framework;
    rezazu::stateblob::writeState(tree, p.parameters, ours);
    // The framework's own binary form is the reference: the block must match it byte for byte,
    // header included.
    juce::AudioProcessor::copyXmlToBinary(*tree.createXml(), framework);
    EXPECT_EQ(ours, framework);

    // An invalid tree has nothing to save. The block then keeps its former content instead of
    // being emptied, and the text form is an empty string.
    juce::MemoryBlock untouched("keep", 4);
    rezazu::stateblob::writeState(juce::ValueTree(), p.parameters, untouched);
    EXPECT_EQ(untouched, juce::MemoryBlock("keep", 4));
    EXPECT_TRUE(rezazu::stateblob::savableText(juce::ValueTree(), p.parameters, {}).isEmpty());
}

// Content the plug-ins do not know can make a tree's text longer than the
// next load reads (characters that escaping lengthens six times) or
// otherwise unreadable (elements, nesting, attributes); the save then
// writes the essentials, which always load.
TEST(StateLimits, ASaveTheNextLoadWouldRefuseWritesTheEssentials)
{
    Processor p;
    // Mixes what the essentials keep with what they leave out. Of this tree, the three known root
    // properties and one PARAM each for level and mode survive; `unknown` and the parameter
    // `elsewhere` do not, and the first level of 12.5 gives way to the later 33.0.
    auto base = juce::ValueTree("STATE");
    base.setProperty("rozuraZursetKind", "user", nullptr);
    base.setProperty("rozuraZursetName", "Mine", nullptr);
    base.setProperty("helpLanguage", 2, nullptr);
    base.setProperty("unknown", "gone", nullptr);
    base.appendChild(param("level", 12.5), nullptr);
    base.appendChild(param("mode", 1.0), nullptr);
    base.appendChild(param("level", 33.0), nullptr); // the framework reads the last
    base.appendChild(param("elsewhere", 5.0), nullptr);

    // As long as a property may be, so dropping overlong properties would not make the first case
    // any shorter.
    const juce::String quotes = juce::String::repeatedString("\"", rezazu::stateblob::maxPropertyBytes);
    const auto most = (std::size_t) rezazu::xmlinput::maxFileBytes;
    const std::pair<const char*, std::function<void(juce::ValueTree&)>> cases[] = {
        {"escaping makes it longer than a state may hold",
         [&](juce::ValueTree& t)
         {
             // A quote is written as the six characters of &quot;, so 800 properties of about 4096
             // quotes give some 19.6 million bytes, above the 16,777,216 of 16 MiB. Unescaped they
             // would be about 3.3 million and fit.
             for (int i = 0; i < 800; ++i)
                 t.appendChild(juce::ValueTree("QUOTED").setProperty("q", quotes, nullptr), nullptr);
         }},
        {"nested deeper than the reader reads",
         [&](juce::ValueTree& t)
         {
             // `node` is only a handle: assigning `inner` to it moves one level down and leaves
             // `t` at the root. Each new element is appended before the move, so the chain stays
             // attached.
             auto node = t;
             for (int i = 0; i < rezazu::xmlinput::maxDepth + 1; ++i)
             {
                 juce::ValueTree inner("N");
                 node.appendChild(inner, nullptr);
                 node = inner;
             }
         }},
        {"more elements than the reader takes",
         [&](juce::ValueTree& t)
         {
             // The limit's worth of children comes on top of the root and its four parameters, so
             // the total is over it.
             for (int i = 0; i < rezazu::xmlinput::maxElements; ++i)
                 t.appendChild(juce::ValueTree("E"), nullptr);
         }},
        {"more attributes than the reader takes",
         [&](juce::ValueTree& t)
         {
             // The names must differ, since setting a property again replaces it. Together with
             // the four properties already on the root they exceed the limit.
             for (int i = 0; i < rezazu::xmlinput::maxAttributes; ++i)
                 t.setProperty("a" + juce::String(i), i, nullptr);
         }},
    };
    for (const auto& [what, add] : cases)
    {
        SCOPED_TRACE(what);
        // A deep copy, because a plain assignment would share the nodes and carry the additions of
        // one case into the next.
        auto tree = base.createCopy();
        add(tree);
        const auto whole = tree.createXml()->toString(juce::XmlElement::TextFormat().singleLine());
        // Proves that the case is beyond what can be loaded. Without this, a raised limit could
        // make the full tree readable, and the checks below would then fail for a misleading
        // reason. The length is compared first, so an overlong text is not parsed at all.
        const bool unreadable = whole.getNumBytesAsUTF8() > most ||
                                rezazu::xmlinput::check(whole.toRawUTF8(), whole.getNumBytesAsUTF8()) != nullptr;
        ASSERT_TRUE(unreadable) << "the case is what it says";

        for (const auto& format : {juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine()})
        {
            const auto text = rezazu::stateblob::savableText(tree, p.parameters, format);
            // The fallback has to satisfy the same two conditions the full text failed: the length
            // in bytes and the reader's check, which returns null when it has no objection.
            ASSERT_LE(text.getNumBytesAsUTF8(), most);
            EXPECT_EQ(rezazu::xmlinput::check(text.toRawUTF8(), text.getNumBytesAsUTF8()), nullptr);
            const auto xml = rezazu::xmlinput::parse(text.toRawUTF8(), text.getNumBytesAsUTF8());
            ASSERT_NE(xml, nullptr);
            EXPECT_EQ(xml->getTagName(), "STATE");
            EXPECT_EQ(xml->getNumAttributes(), 3); // the plug-ins' own ones
            EXPECT_EQ(xml->getStringAttribute("rozuraZursetName"), "Mine");
            EXPECT_EQ(xml->getIntAttribute("helpLanguage"), 2);
            // One element per parameter of the processor, although the tree held four PARAM
            // children: the repeated level is merged and the unknown id is left out.
            ASSERT_EQ(xml->getNumChildElements(), 2);
            EXPECT_EQ(xml->getChildByAttribute("id", "level")->getDoubleAttribute("value"), 33.0);
            EXPECT_EQ(xml->getChildByAttribute("id", "mode")->getDoubleAttribute("value"), 1.0);
            for (auto* child : xml->getChildIterator())
            {
                EXPECT_EQ(child->getTagName(), "PARAM");
                // Just id and value.
                EXPECT_EQ(child->getNumAttributes(), 2);
            }
        }
        juce::MemoryBlock blob;
        // The binary form goes through the function that loads it, which closes the circle from
        // save to next load.
        rezazu::stateblob::writeState(tree, p.parameters, blob);
        juce::String whyNot;
        EXPECT_NE(rezazu::stateblob::read(blob.getData(), (int) blob.getSize(), &whyNot), nullptr) << whyNot;
    }
}
