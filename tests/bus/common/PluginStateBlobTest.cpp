/*
 * Tests the binary form of the plug-in state, the text form of the console group and two clean-ups
 * of state trees. A blob is a magic number, a little-endian text length, the XML text and a
 * closing 0 byte. The blob tests either alter bytes in the output of write() or lay a blob out by
 * hand, then check what read() makes of it. No state is shared between tests.
 */
#include "bus/common/PluginStateBlob.h"
#include "bus/common/XmlInput.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace
{
/** The framework's own writer, as hosts have always received it. */
struct BlobWriter : juce::AudioProcessor
{
    using juce::AudioProcessor::copyXmlToBinary;
    using juce::AudioProcessor::getXmlFromBinary;
};
} // namespace

TEST(StateBlob, LayoutIsTheFrameworkBinaryXmlWrapper)
{
    juce::XmlElement xml("DUZAVUREV");
    // The ampersand, quotes and angle brackets need escaping in XML, so the comparison covers that
    // as well.
    xml.setAttribute("rozuraZursetName", "A & B <\"x\">");
    auto* child = xml.createNewChildElement("PARAM");
    child->setAttribute("id", "drive");
    child->setAttribute("value", 10.5);

    juce::MemoryBlock ours, framework;
    rezazu::stateblob::write(xml, ours);
    juce::AudioProcessor::copyXmlToBinary(xml, framework);
    // Equality is byte for byte, which keeps the blobs interchangeable with those of the
    // framework's own writer.
    EXPECT_EQ(ours, framework);

    const auto* bytes = static_cast<const unsigned char*>(ours.getData());
    ASSERT_GT(ours.getSize(), 9u);
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x43);
    EXPECT_EQ(bytes[2], 0x32);
    EXPECT_EQ(bytes[3], 0x21);
    // The length is assembled from the lowest byte up. The cast keeps the top byte from being
    // shifted into the sign bit of an int.
    const std::uint32_t n = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | ((std::uint32_t) bytes[7] << 24);
    // The 9 extra bytes are the 8-byte header and the closing 0, neither of which the length
    // counts.
    EXPECT_EQ(n + 9, ours.getSize());
    EXPECT_EQ(bytes[ours.getSize() - 1], 0);
    const juce::String text(reinterpret_cast<const char*>(bytes + 8), (size_t) n);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <DUZAVUREV"));
    EXPECT_FALSE(text.containsChar('\n'));

    auto back = rezazu::stateblob::read(ours.getData(), (int) ours.getSize());
    ASSERT_NE(back, nullptr);
    // The false argument means that the order of attributes must match too.
    EXPECT_TRUE(back->isEquivalentTo(&xml, false));
}

TEST(StateBlob, UnusableBlobsAreRejected)
{
    juce::XmlElement xml("DUZAVUREV");
    juce::MemoryBlock good;
    rezazu::stateblob::write(xml, good);

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        const char* why;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "shorter"});
    // Eight bytes are a complete header with no text after it, the longest input that is still
    // refused as too short.
    cases.push_back({"eight bytes", juce::MemoryBlock(good.getData(), 8), "shorter"});
    auto wrongMagic = good;
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    cases.push_back({"other magic", wrongMagic, "VC2!"});
    auto zeroLength = good;
    // Bytes 4 to 7 hold the length; the magic and the text stay valid, so the length alone causes
    // the refusal.
    for (int i = 4; i < 8; ++i)
        static_cast<char*>(zeroLength.getData())[i] = 0;
    cases.push_back({"length 0", zeroLength, "length is 0"});
    juce::MemoryBlock notXml;
    juce::AudioProcessor::copyXmlToBinary(xml, notXml);
    // Overwrites the first 18 characters of the text, right behind the header. Magic and length
    // remain correct, so the blob gets as far as the XML parser and fails there.
    notXml.copyFrom("garbage!!garbage!!", 8, 18);
    cases.push_back({"text is not XML", notXml, "not XML"});

    for (auto& c : cases)
    {
        juce::String whyNot;
        EXPECT_EQ(rezazu::stateblob::read(c.blob.getData(), (int) c.blob.getSize(), &whyNot), nullptr) << c.what;
        EXPECT_TRUE(whyNot.contains(c.why)) << c.what << ": " << whyNot;
    }
    // A null pointer is refused even with a positive size, and the reason argument may be omitted.
    EXPECT_EQ(rezazu::stateblob::read(nullptr, 100), nullptr);

    // A successful read must leave the caller's reason string as it was.
    juce::String whyNot = "untouched";
    EXPECT_NE(rezazu::stateblob::read(good.getData(), (int) good.getSize(), &whyNot), nullptr);
    EXPECT_EQ(whyNot, "untouched");
}

TEST(StateBlob, LengthBeyondTheBlobIsCutToWhatIsThere)
{
    juce::XmlElement xml("DUZAVUREV");
    juce::MemoryBlock blob;
    rezazu::stateblob::write(xml, blob);
    auto* bytes = static_cast<unsigned char*>(blob.getData());
    // Together these bytes give 0x7fffffff, the largest positive 32-bit int, far beyond the blob's
    // real size. The intact text must still be parsed.
    bytes[4] = 0xff;
    bytes[5] = 0xff;
    bytes[6] = 0xff;
    bytes[7] = 0x7f;
    auto back = rezazu::stateblob::read(blob.getData(), (int) blob.getSize());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getTagName(), "DUZAVUREV");
}

TEST(StateBlob, NothingBeyondTheBlobIsRead)
{
    // Each blob ends right before a page that may not be read, and its text
    // ends inside a multi-byte UTF-8 character with no 0 byte after it: a
    // decoder that looks for the character's continuation bytes past the end
    // faults here.
    const auto page = (std::size_t)::sysconf(_SC_PAGESIZE);
    // Maps two pages and locks the second, so base + page is the first byte that faults when
    // touched.
    auto* base = static_cast<unsigned char*>(
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    ASSERT_EQ(::mprotect(base + page, page, PROT_NONE), 0);

    // The texts break off after the first byte of a three-byte character, after two bytes of a
    // four-byte one, and inside an open attribute after the first byte of a two-byte one.
    for (const std::string text : {"<DUZAVUREV/>\xe2", "<DUZAVUREV/>\xf0\x9f", "<DUZAVUREV a=\"\xc3"})
    {
        const auto size = 8 + text.size();
        // Places the last text byte directly before the locked page. The first text has 13 bytes,
        // so its blob is 21 bytes long and starts 21 bytes before the boundary.
        auto* blob = base + page - size;
        // The header is built by hand because write() would add the closing 0 byte that this test
        // has to do without.
        const std::uint32_t fields[2] = {rezazu::stateblob::magic, (std::uint32_t) text.size()};
        // Stores both fields lowest byte first, one byte at a time, since the blob's start need
        // not be aligned for a 32-bit write.
        for (int f = 0; f < 2; ++f)
            for (int i = 0; i < 4; ++i)
                blob[4 * f + i] = (unsigned char) (fields[f] >> (8 * i));
        std::memcpy(blob + 8, text.data(), text.size());
        rezazu::stateblob::read(blob, (int) size); // must neither fault nor matter what it returns
    }
    ::munmap(base, 2 * page);
}

TEST(StateBlob, ConsoleGroupTextRoundTrip)
{
    using rezazu::stateblob::formatConsoleGroup;
    using rezazu::stateblob::parseConsoleGroup;
    // Ids are written as lower-case hex without leading zeros.
    EXPECT_EQ(formatConsoleGroup(0), "0");
    EXPECT_EQ(formatConsoleGroup(0xab12), "ab12");
    EXPECT_EQ(formatConsoleGroup(0xffffffffffffffffull), "ffffffffffffffff");

    // The parser accepts either case and skips characters that are not hex digits: in "0xab12" the
    // 0 adds nothing and the x is passed over. Text without any digit gives 0.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"ab12", 0xab12},
        {"AB12", 0xab12},
        {"ab-12", 0xab12},
        {"0xab12", 0xab12},
        {"", 0},
        {"xyz", 0},
        {"1234567890abcdef1", 0x234567890abcdef1ull}, // the oldest digit is pushed out
    };
    for (const auto& [text, id] : cases)
        EXPECT_EQ(parseConsoleGroup(text), id) << text;
    // The ids cover a single low bit, a mixed pattern and all 64 bits set.
    for (std::uint64_t id : {1ull, 0x1234abcd5678ef90ull, ~0ull})
        EXPECT_EQ(parseConsoleGroup(formatConsoleGroup(id)), id);
}

TEST(StateBlob, ClearMomentaryParameterReachesEveryNode)
{
    // The parameter occurs as a property of the root, as a direct PARAM child and as a PARAM
    // inside a group, so a search that stops at the first level would fail.
    auto root = juce::ValueTree::fromXml("<DUZAVUREV gainmatch=\"1\">"
                                         "<PARAM id=\"gainmatch\" value=\"1.0\"/>"
                                         "<PARAM id=\"drive\" value=\"1.0\"/>"
                                         "<GROUP><PARAM id=\"gainmatch\" value=\"1\"/></GROUP>"
                                         "</DUZAVUREV>");
    // These handles share their nodes with root, so they show the changes made through it.
    auto p = root.getChild(0);
    auto other = root.getChild(1);
    auto deep = root.getChild(2).getChild(0);
    ASSERT_TRUE(deep.isValid());

    rezazu::clearMomentaryParameter(root, "gainmatch");
    EXPECT_EQ((double) root["gainmatch"], 0.0);
    EXPECT_EQ((double) p["value"], 0.0);
    EXPECT_EQ((double) deep["value"], 0.0);
    // "drive" started with the same value of 1.0, which shows that the id decides what is cleared.
    EXPECT_EQ((double) other["value"], 1.0);
}

// A tree about to become the live state keeps, besides the plug-ins' own
// properties, only as many others as leave room for what a save adds.
TEST(StateBlob, PropertiesASaveCouldNotWriteBackAreDropped)
{
    const int most = rezazu::xmlinput::maxAttributes;
    juce::ValueTree tree("DUZAVUREV");
    // Ten more than the limit, and the plug-in's own properties follow last, so they can survive
    // only if they are recognised by name rather than by position.
    for (int i = 0; i < most + 10; ++i)
        tree.setProperty("x" + juce::String(i), i, nullptr);
    for (const char* own : rezazu::stateblob::ownRootProperties)
        tree.setProperty(own, "kept", nullptr);
    juce::ValueTree param("PARAM");
    param.setProperty("id", "drive", nullptr);
    for (int i = 0; i < most; ++i)
        param.setProperty("y" + juce::String(i), i, nullptr);
    param.setProperty("value", 70.0, nullptr); // after the others: still kept
    juce::ValueTree nested("MORE");
    // This node has no property of the plug-ins' own and sits one level deeper, so it checks both
    // the recursion and the limit for such nodes.
    for (int i = 0; i < most; ++i)
        nested.setProperty("z" + juce::String(i), i, nullptr);
    param.appendChild(nested, nullptr);
    tree.appendChild(param, nullptr);
    juce::ValueTree small("PARAM");
    small.setProperty("id", "glue", nullptr);
    small.setProperty("extra", 1, nullptr);
    tree.appendChild(small, nullptr);

    // The room for foreign properties is the limit less the full list of own names, whether or not
    // a node carries them.
    const int rootOthers = most - (int) rezazu::stateblob::ownRootProperties.size();
    const int childOthers = most - (int) rezazu::stateblob::ownChildProperties.size();
    // The root loses 10 plus the number of own root names; param and nested each lose as many as
    // there are own child names. The small node contributes nothing.
    EXPECT_EQ(rezazu::stateblob::dropUnsavableProperties(tree),
              (most + 10 - rootOthers) + (most - childOthers) + (most - childOthers));

    EXPECT_EQ(tree.getNumProperties(), most);
    for (const char* own : rezazu::stateblob::ownRootProperties)
        EXPECT_EQ(tree.getProperty(own).toString(), "kept") << own;
    // The first ones stay, the last ones go.
    EXPECT_TRUE(tree.hasProperty("x" + juce::String(rootOthers - 1)));
    EXPECT_FALSE(tree.hasProperty("x" + juce::String(rootOthers)));

    // The sum works out because "id" and "value" are the whole list of own child properties.
    EXPECT_EQ(param.getNumProperties(), most);
    EXPECT_EQ(param.getProperty("id").toString(), "drive");
    EXPECT_EQ((double) param.getProperty("value"), 70.0);
    EXPECT_TRUE(param.hasProperty("y" + juce::String(childOthers - 1)));
    EXPECT_FALSE(param.hasProperty("y" + juce::String(childOthers)));
    // Stays below the limit, as the places for the own child properties are held free although
    // this node has none.
    EXPECT_EQ(nested.getNumProperties(), childOthers);
    EXPECT_EQ(small.getNumProperties(), 2);

    // What is left is within the limits: a second pass drops nothing.
    EXPECT_EQ(rezazu::stateblob::dropUnsavableProperties(tree), 0);
    // A default-constructed tree has no node behind it and must simply count as nothing dropped.
    juce::ValueTree invalid;
    EXPECT_EQ(rezazu::stateblob::dropUnsavableProperties(invalid), 0);
}
