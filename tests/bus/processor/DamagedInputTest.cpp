// Damaged and hostile session states and preset files, as found by fuzzing:
// each load returns in bounded time, reads nothing outside its input, changes
// nothing when refused, and afterwards the saved state equals the live one.

#include "ProcessorTestSupport.h"

#include "bus/common/PluginStateBlob.h"
#include "bus/common/VizeziPresetIdentity.h"
#include "bus/processor/PresetManager.h"

#include <gtest/gtest.h>

#include <string>

using namespace rezazu::test;

namespace
{
/** A blob around the given bytes, exactly as they are. */
juce::MemoryBlock rawBlob(const std::string& text)
{
    // Layout: an 8-byte header of two 32-bit fields, magic then text length, followed by the text
    // and one closing byte that the length does not count. "<DUZAVUREV>" plus 0xFF is 12 bytes, so
    // the length field reads 12 and the blob is 21 bytes long.
    juce::MemoryBlock blob;
    const std::uint32_t fields[2] = {rezazu::stateblob::magic, (std::uint32_t) text.size()};
    // Shifting each field out byte by byte, lowest first, keeps the header little-endian whatever
    // the machine's own byte order.
    for (const auto field : fields)
        for (int i = 0; i < 4; ++i)
            blob.append(std::string(1, (char) (field >> (8 * i))).data(), 1);
    blob.append(text.data(), text.size());
    blob.append("", 1);
    return blob;
}

/** The "value" that a blob holds for a parameter, as the next load reads it. */
float savedValue(DuzavuRevAudioProcessor& p, const juce::String& id)
{
    // Saves the live state and parses it again, so the result depends on the writer and the reader
    // together. An unreadable blob, an unlisted id and a PARAM without a value all give -1.0e9,
    // which lies outside every parameter's range and so cannot pass for a real value.
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    auto xml = rezazu::stateblob::read(blob.getData(), (int) blob.getSize());
    if (xml == nullptr)
        return -1.0e9f;
    for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
        if (param->getStringAttribute("id") == id)
            return (float) param->getDoubleAttribute("value", -1.0e9);
    return -1.0e9f;
}

/** The texts of the fuzzing findings, each of which must be refused. */
const std::pair<const char*, std::string> hostileTexts[] = {
    {"processing instruction before text in an element (endless loop)", "<DUZAVUREV><?x?>a</DUZAVUREV>"},
    {"processing instruction among parameters", "<DUZAVUREV><PARAM id=\"drive\" value=\"70\"/><?x?> </DUZAVUREV>"},
    {"0xEE closing a quoted attribute (overread)", "<DUZAVUREV a=\"\xee"},
    {"0xFF after the root tag (overread)", "<DUZAVUREV>\xff"},
    {"0xC3 at the end of the text (overread)", "<DUZAVUREV><PARAM id=\"drive\" value=\"70\"/>\xc3"},
    {"duplicated value (first restored, last saved)",
     "<DUZAVUREV><PARAM id=\"drive\" value=\"10\" value=\"80\"/></DUZAVUREV>"},
    {"value given twice through the base64 form",
     "<DUZAVUREV><PARAM id=\"drive\" value=\"10\" base64:value=\"4.AAAAAA\"/></DUZAVUREV>"},
    {"binary value of an impossible size (std::bad_alloc into the host)", "<DUZAVUREV base64:x=\"-1.A\"/>"},
    {"binary value of 2 GB", "<DUZAVUREV base64:x=\"2000000000.A\"/>"},
    {"binary form of the console group (saved state not restorable)", "<DUZAVUREV base64:consoleGroup=\"ab12\"/>"},
    {"self-referring entity", "<!DOCTYPE DUZAVUREV [<!ENTITY a \"&a;\">]><DUZAVUREV rozuraZursetName=\"&a;\"/>"},
    {"character 0 in a name", "<DUZAVUREV rozuraZursetName=\"a&#0;b\"/>"},
};
} // namespace

TEST(BusDamagedInput, HostileStatesAreRefusedAndSavedEqualsLive)
{
    // One processor takes all the texts in turn, so a trace left by one load also shows in the
    // checks after it. 33 is neither the default of 10 nor a drive value used in the texts (10,
    // 70, 80), so both a reset and a partial load are noticed.
    auto p = makeProcessor();
    setParameter(*p, "drive", 33.0f);
    p->parameters.copyState(); // writes the parameter values into the tree
    // The snapshot has to follow copyState: if the tree still held the old drive, a later flush
    // would change it and the comparison would fail although no load had touched anything.
    const auto before = p->parameters.state.toXmlString();

    for (const auto& [what, text] : hostileTexts)
    {
        const auto blob = rawBlob(text);
        p->setStateInformation(blob.getData(), (int) blob.getSize());
        // The reason is checked too, so that a refusal at some later stage, after the text had
        // been accepted as XML, does not count as a pass.
        EXPECT_TRUE(p->getLastStateRestoreError().contains("not XML")) << what << ": " << p->getLastStateRestoreError();
        // Three views must agree after each refusal: the tree, the live parameter, and the value
        // that a new save would hand to the next load.
        EXPECT_EQ(p->parameters.state.toXmlString(), before) << what;
        EXPECT_FLOAT_EQ(getParameter(*p, "drive"), 33.0f) << what;
        EXPECT_FLOAT_EQ(savedValue(*p, "drive"), 33.0f) << what;
    }
}

TEST(BusDamagedInput, HostilePresetFilesAreRefusedAndSavedEqualsLive)
{
    auto p = makeProcessor();
    setParameter(*p, "drive", 33.0f);
    const auto folder = rezazu::bus::presetDirectory("DEZEZA DODAR");
    ASSERT_TRUE(folder.createDirectory());
    DuzavuRevPresetManager manager(p->parameters);
    p->parameters.copyState();
    // Taken after the manager is built, so whatever its constructor does to the tree belongs to
    // the baseline.
    const auto before = p->parameters.state.toXmlString();

    int n = 0;
    for (const auto& [what, text] : hostileTexts)
    {
        const auto name = "Hostile " + juce::String(n++);
        // Preset files hold the bare text without the blob header. Passing the size writes the
        // bytes exactly as listed, including those that are not valid UTF-8.
        ASSERT_TRUE(manager.getPresetFile(name).replaceWithData(text.data(), text.size()));
        const auto result = manager.loadPreset(name);
        // A damaged file gives the same message as missingMessage, so callers cannot tell the two
        // cases apart by the text.
        EXPECT_EQ(result.getErrorMessage(), DuzavuRevPresetManager::missingMessage) << what;
        EXPECT_EQ(p->parameters.state.toXmlString(), before) << what;
        EXPECT_FLOAT_EQ(savedValue(*p, "drive"), getParameter(*p, "drive")) << what;
    }
    // Takes the numbered files away with their folder, so that they do not turn up as presets in a
    // later test.
    folder.deleteRecursively();
}

TEST(BusDamagedInput, EveryPresetNameSurvivesSaveAndRestore)
{
    // Whatever characters a preset name holds, the writer escapes them so
    // that the reader takes them back unchanged.
    const juce::String names[] = {
        "Plain",
        "<&\"'>",
        juce::String::fromUTF8("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9b"),
        juce::String::charToString(1) + "tab\there\nline",
        "]]> <?x?> <!-- -->",
    };
    for (const auto& name : names)
    {
        // Two processors are used so that the name can reach the second only through the blob. A
        // fresh instance has the default drive of 10, so finding 71 shows that the rest of the
        // state came across with the name.
        auto a = makeProcessor();
        rezazu::VizeziPresetIdentity::set(a->parameters.state, "user", name);
        setParameter(*a, "drive", 71.0f);
        juce::MemoryBlock blob;
        a->getStateInformation(blob);

        auto b = makeProcessor();
        b->setStateInformation(blob.getData(), (int) blob.getSize());
        EXPECT_TRUE(b->getLastStateRestoreError().isEmpty()) << name << ": " << b->getLastStateRestoreError();
        EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(b->parameters.state, "user", name)) << name;
        EXPECT_FLOAT_EQ(getParameter(*b, "drive"), 71.0f) << name;
    }
}
