#include "ProcessorTestSupport.h"

#include "bus/common/PluginStateBlob.h"
#include "bus/common/VizeziPresetIdentity.h"
#include "bus/processor/BusParameters.h"
#include "bus/processor/BusStateMigration.h"
#include "support/PluginStateCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace rezazu::test;

namespace
{
juce::MemoryBlock saved(DuzavuRevAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    return blob;
}

/** Everything of the live state that a bad blob must not change. */
juce::String liveSnapshot(DuzavuRevAudioProcessor& p)
{
    juce::String s;
    for (auto* param : p.getParameters())
        s << param->getValue() << ";";
    s << (int) p.followHelp.load() << p.helpLanguage.load() << ";" << (juce::int64) p.connection.consoleId.load() << ";"
      << p.parameters.state.toXmlString();
    return s;
}
} // namespace

TEST(BusState, RoundTripRestoresParametersHelpAndConsole)
{
    auto a = makeProcessor();
    setParameter(*a, "drive", 42.5f);
    setParameter(*a, "character", 2.0f);
    setParameter(*a, "breathe", 1.0f);
    setParameter(*a, "sweetamount", 150.0f);
    setParameter(*a, "gainmatch", 1.0f);
    a->followHelp.store(true);
    a->helpLanguage.store(2);
    rezazu::VizeziPresetIdentity::set(a->parameters.state, "user", "Mine");
    const auto blob = saved(*a);

    const auto* bytes = static_cast<const unsigned char*>(blob.getData());
    ASSERT_GT(blob.getSize(), 9u);
    EXPECT_EQ(std::memcmp(bytes, "VC2!", 4), 0);
    const juce::String text(reinterpret_cast<const char*>(bytes + 8));
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <DUZAVUREV "));
    EXPECT_EQ(bytes[blob.getSize() - 1], 0);
    EXPECT_TRUE(text.contains("consoleGroup=\"" +
                              rezazu::stateblob::formatConsoleGroup(a->connection.consoleId.load()) + "\""));

    auto b = makeProcessor();
    b->setStateInformation(blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ(getParameter(*b, "drive"), 42.5f);
    EXPECT_FLOAT_EQ(getParameter(*b, "character"), 2.0f);
    EXPECT_FLOAT_EQ(getParameter(*b, "breathe"), 1.0f);
    EXPECT_FLOAT_EQ(getParameter(*b, "sweetamount"), 150.0f);
    EXPECT_FLOAT_EQ(getParameter(*b, "gainmatch"), 0.0f); // momentary: saved as off
    EXPECT_TRUE(b->followHelp.load());
    EXPECT_EQ(b->helpLanguage.load(), 2);
    EXPECT_EQ(b->connection.consoleId.load(), a->connection.consoleId.load());
    EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(b->parameters.state, "user", "Mine"));
    EXPECT_TRUE(b->gainMatchResetRequest.load());
    // Instance properties never stay in the live tree.
    for (const char* property : {"followHelp", "helpLanguage", "consoleGroup", "modelLinkEnabled"})
        EXPECT_FALSE(b->parameters.state.hasProperty(property)) << property;
}

TEST(BusState, ConsoleGroupAndModelLink)
{
    auto p = makeProcessor();
    const auto own = p->connection.consoleId.load();
    struct Case
    {
        const char* attributes;
        std::uint64_t console; // 0xffff... = unchanged
        bool modelLink;
    };
    const Case cases[] = {
        {"consoleGroup=\"ab12\"", 0xab12, true},
        {"consoleGroup=\"AB12\" modelLinkEnabled=\"0\"", 0xab12, false},
        {"consoleGroup=\"ab-12\" modelLinkEnabled=\"1\"", 0xab12, true},
        {"consoleGroup=\"0xab12\"", 0xab12, true},
        {"consoleGroup=\"zz\"", 0, true},
        {"", ~0ull, true},
        // Switches read as the framework reads them, without its overflow.
        {"modelLinkEnabled=\"-2147483648\"", ~0ull, true},
        {"modelLinkEnabled=\"4294967296\"", ~0ull, true},
        {"modelLinkEnabled=\"false\"", ~0ull, false},
    };
    for (const auto& c : cases)
    {
        p->connection.select(own);
        const auto blob = blobOfXml(juce::String("<DUZAVUREV ") + c.attributes + "/>");
        p->setStateInformation(blob.getData(), (int) blob.getSize());
        EXPECT_EQ(p->connection.consoleId.load(), c.console == ~0ull ? own : c.console) << c.attributes;
        EXPECT_EQ(p->connection.discovery.modelLinkEnabled.load() != 0, c.modelLink) << c.attributes;
    }
    // Without a group, a BUS that has no console draws a new one.
    p->connection.select(0);
    const auto blob = blobOfXml("<DUZAVUREV/>");
    p->setStateInformation(blob.getData(), (int) blob.getSize());
    EXPECT_NE(p->connection.consoleId.load(), 0u);
}

TEST(BusState, MigrationTable)
{
    struct Case
    {
        const char* what;
        const char* params; // PARAM children of an old state
        std::vector<std::pair<const char*, float>> expected;
    };
    const Case cases[] = {
        {"before quality",
         "<PARAM id=\"drive\" value=\"20\"/>",
         {{"realtimeQuality", 2},
          {"bounceQuality", 2},
          {"breathe", 0},
          {"predrive", 0},
          {"aliveamount", 100},
          {"busaliveamount", 100},
          {"sweetamount", 100},
          {"drive", 20}}},
        {"alive amount but no bus amount",
         "<PARAM id=\"aliveamount\" value=\"250\"/>",
         {{"aliveamount", 250}, {"busaliveamount", 250}}},
        {"alive amount without value", "<PARAM id=\"aliveamount\"/>", {{"aliveamount", 150}, {"busaliveamount", 100}}},
        {"alive amount with an exponent",
         "<PARAM id=\"aliveamount\" value=\"2.5e2\"/>",
         {{"aliveamount", 250}, {"busaliveamount", 250}}},
        {"alive amount beyond any number: as if it had no value",
         "<PARAM id=\"aliveamount\" value=\"1e11111111111\"/>",
         {{"aliveamount", 150}, {"busaliveamount", 100}}},
        {"alive amount that is no number: as if it had no value",
         "<PARAM id=\"aliveamount\" value=\"250abc\"/>",
         {{"aliveamount", 150}, {"busaliveamount", 100}}},
        {"present values stay",
         "<PARAM id=\"realtimeQuality\" value=\"0\"/><PARAM id=\"busaliveamount\" value=\"7\"/>",
         {{"realtimeQuality", 0}, {"bounceQuality", 2}, {"busaliveamount", 7}}},
    };
    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        const auto blob = blobOfXml(juce::String("<DUZAVUREV>") + c.params + "</DUZAVUREV>");
        p->setStateInformation(blob.getData(), (int) blob.getSize());
        for (const auto& [id, value] : c.expected)
            EXPECT_FLOAT_EQ(getParameter(*p, id), value) << c.what << ": " << id;
    }

    juce::ValueTree tree("DUZAVUREV");
    rezazu::bus::migrateState(tree);
    ASSERT_EQ(tree.getNumChildren(), 7);
    const char* order[] = {"realtimeQuality", "bounceQuality", "breathe",       "predrive",
                           "aliveamount",     "sweetamount",   "busaliveamount"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(tree.getChild(i).getProperty("id").toString(), order[i]);
}

TEST(BusState, ForeignAndDamagedBlobsChangeNothing)
{
    auto p = makeProcessor();
    setParameter(*p, "drive", 33.0f);
    p->helpLanguage.store(1);
    const auto good = saved(*p);
    const auto before = liveSnapshot(*p);

    const auto cases = rezazu::test::damagedBlobs(good, busCaseTexts);
    for (const auto& [what, blob] : cases)
    {
        CapturedLog log;
        p->setStateInformation(blob.getData(), (int) blob.getSize());
        EXPECT_EQ(liveSnapshot(*p), before) << what;
        // Nothing changes, the processor says why, and nothing is printed.
        EXPECT_TRUE(p->getLastStateRestoreError().isNotEmpty()) << what;
        EXPECT_TRUE(log.lines.isEmpty()) << what << ": " << log.lines.joinIntoString("\n");
    }
    CapturedLog log;
    p->setStateInformation(nullptr, 0);
    EXPECT_EQ(liveSnapshot(*p), before);
    EXPECT_TRUE(p->getLastStateRestoreError().isNotEmpty());

    // A good blob restores and clears the reason.
    p->setStateInformation(good.getData(), (int) good.getSize());
    EXPECT_TRUE(p->getLastStateRestoreError().isEmpty()) << p->getLastStateRestoreError();
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.joinIntoString("\n");
}

// A state whose elements carry as many attributes as the reader takes is
// restored, and what is saved afterwards restores in the next session.
TEST(BusState, CrowdedStatesAreSavedSoThatTheNextSessionRestoresThem)
{
    auto p = makeProcessor();
    checkCrowdedStatesSurviveTheNextSession(*p, busCaseTexts);
}

TEST(BusState, NonFiniteAndOutOfRangeValuesNeverReachTheParameters)
{
    auto p = makeProcessor();
    const auto blob = blobOfXml("<DUZAVUREV><PARAM id=\"drive\" value=\"nan\"/><PARAM id=\"iron\" value=\"inf\"/>"
                                "<PARAM id=\"glue\" value=\"-inf\"/><PARAM id=\"output\" value=\"1e30\"/>"
                                "<PARAM id=\"load\" value=\"-7\"/><PARAM id=\"character\" value=\"nan\"/></DUZAVUREV>");
    p->setStateInformation(blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ(getParameter(*p, "drive"), 10.0f); // default
    EXPECT_FLOAT_EQ(getParameter(*p, "iron"), 100.0f);
    EXPECT_FLOAT_EQ(getParameter(*p, "glue"), 55.0f);
    EXPECT_FLOAT_EQ(getParameter(*p, "output"), 12.0f); // clamped
    EXPECT_FLOAT_EQ(getParameter(*p, "load"), 0.0f);
    EXPECT_FLOAT_EQ(getParameter(*p, "character"), 0.0f);
    for (auto* param : p->getParameters())
        EXPECT_TRUE(std::isfinite(param->getValue()));

    // And the chain still makes sound afterwards.
    p->prepareToPlay(48000.0, 512);
    auto out = render(*p, testSignal(48000.0, 9600), {512});
    EXPECT_GT(out.getMagnitude(4800, 4800), 0.01f);
}

// Value texts that are no number or a number beyond the range of double
// give the default (the framework's own reader overflowed on the latter and
// made it 0); the framework never reads such text.
TEST(BusState, ValueTextsAreReadWithACheckedReader)
{
    auto p = makeProcessor();
    checkNumberTexts(*p, busCaseTexts, stateLoader(*p));
}

// A state may hold no more text than a preset file (16 MiB; refused with
// the reason, see ForeignAndDamagedBlobsChangeNothing), and a property far
// longer than any the plug-ins write is not carried into the next save.
TEST(BusState, LongPropertiesAreNotCarriedIntoTheNextSave)
{
    auto p = makeProcessor();
    checkLongPropertiesAreNotCarried(*p, busCaseTexts, stateLoader(*p));
}

// What a load accepts, the next save writes so that it restores, also when
// the whole of it would be longer than a state may hold.
TEST(BusState, AStateWhoseWholeSaveWouldBeTooLongIsSavedWithItsEssentials)
{
    auto p = makeProcessor();
    checkSavesTooLongForTheNextLoad(*p, busCaseTexts, stateLoader(*p));
}

TEST(BusState, RootTagCaseIsAcceptedButTheStateTypeStays)
{
    auto p = makeProcessor();
    const auto blob = blobOfXml("<duzavurev><PARAM id=\"drive\" value=\"77\"/></duzavurev>");
    p->setStateInformation(blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ(getParameter(*p, "drive"), 77.0f);
    EXPECT_EQ(p->parameters.state.getType().toString(), "DUZAVUREV");
    const auto again = saved(*p);
    const juce::String text(static_cast<const char*>(again.getData()) + 8);
    EXPECT_TRUE(text.contains("<DUZAVUREV ")) << text;
}

TEST(BusState, RestorePublishesToneValues)
{
    auto p = makeProcessor();
    const auto blob = blobOfXml(
        "<DUZAVUREV><PARAM id=\"predrive\" value=\"6\"/><PARAM id=\"aliveamount\" value=\"150\"/></DUZAVUREV>");
    setParameter(*p, "aliveamount", 150.0f); // unchanged by the restore: the listener would not fire
    p->connection.toneSlot()->preAlive.store(1.0f);
    p->setStateInformation(blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ(p->connection.toneSlot()->preDrive.load(), 6.0f);
    EXPECT_FLOAT_EQ(p->connection.toneSlot()->preAlive.load(), 1.5f);
}

TEST(BusState, FuzzedBlobsNeverCrashAndLeaveFiniteParameters)
{
    auto p = makeProcessor();
    setParameter(*p, "drive", 20.0f);
    const auto good = saved(*p);
    std::mt19937 rng(1234);
    CapturedLog quiet; // keeps any stray line out of the test output
    for (int round = 0; round < 600; ++round)
    {
        auto blob = good;
        rezazu::test::mutateBlob(blob, rng);
        p->setStateInformation(blob.getData(), (int) blob.getSize());
        for (auto* param : p->getParameters())
            ASSERT_TRUE(std::isfinite(param->getValue()) && param->getValue() >= 0.0f && param->getValue() <= 1.0f)
                << round;
        ASSERT_EQ(p->parameters.state.getType().toString(), "DUZAVUREV");
    }
}
