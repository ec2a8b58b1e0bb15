// The PRE's state blob: the round trip, the migrations of older states as
// one table, the console, help and hold it carries, and blobs that are
// damaged, foreign or fuzzed changing nothing (with the reason kept, as the
// BUS does, from the same table of cases).
#include "PreTestSupport.h"

#include "bus/common/PluginStateBlob.h"
#include "bus/common/StateParams.h"
#include "bus/common/VizeziPresetIdentity.h"
#include "console/Discovery.h"
#include "support/PluginStateCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace rezazu::test;

namespace
{
juce::MemoryBlock saved(RozuraZurAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    return blob;
}

void restore(RozuraZurAudioProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation(blob.getData(), (int) blob.getSize());
}

juce::ValueTree treeOf(const juce::MemoryBlock& block)
{
    auto xml = rezazu::stateblob::read(block.getData(), (int) block.getSize(), nullptr);
    return xml != nullptr ? juce::ValueTree::fromXml(*xml) : juce::ValueTree();
}

float valueIn(const juce::ValueTree& tree, const char* id)
{
    return (float) rezazu::stateparams::find(tree, id).getProperty("value", -999.0);
}

/** The PRE's own model-link row (a copy), under the Guard. */
rezazu::console::ModelRow ownRow(RozuraZurAudioProcessor& p)
{
    rezazu::console::ModelRow copy{};
    auto& d = p.connection.discovery;
    auto guard = d.lock();
    const int own = d.ownIndex(guard);
    if (own >= 0 && d.modelRegion() != nullptr)
        copy = d.modelRegion()->rows[own];
    return copy;
}

/** Everything of the live state that a bad blob must not change. */
juce::String liveSnapshot(RozuraZurAudioProcessor& p)
{
    juce::String s;
    for (auto* param : p.getParameters())
        s << param->getValue() << ";";
    s << (int) p.followHelp.load() << p.helpLanguage.load() << ";" << (juce::int64) p.connection.consoleId.load() << ";"
      << (int) p.connection.discovery.modelHold.load() << ";" << p.parameters.state.toXmlString();
    return s;
}
} // namespace

TEST(PreState, RoundTripKeepsEveryValueConsoleHelpAndHold)
{
    const std::uint64_t console = 0x2af3;
    auto a = makePre();
    setParameter(*a, "model", 5.0f);
    setParameter(*a, "headroom", 7.5f);
    setParameter(*a, "lowcutfreq", 133.0f);
    setParameter(*a, "levelmatch", 1.0f);
    a->followHelp.store(true);
    a->helpLanguage.store(2);
    a->connection.select(console);
    a->connection.discovery.modelHold.store(1);
    rezazu::VizeziPresetIdentity::set(a->parameters.state, "user", "Mine");
    const auto blob = saved(*a);

    // The frame and the properties as written.
    const auto* bytes = static_cast<const unsigned char*>(blob.getData());
    ASSERT_GT(blob.getSize(), 9u);
    EXPECT_EQ(std::memcmp(bytes, "VC2!", 4), 0);
    EXPECT_EQ(bytes[blob.getSize() - 1], 0);
    const juce::String text(reinterpret_cast<const char*>(bytes + 8));
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ROZURAZUR ")) << text;
    EXPECT_TRUE(text.contains("consoleGroup=\"2af3\""));
    EXPECT_TRUE(text.contains("modelHold=\"1\""));
    EXPECT_TRUE(text.contains("followHelp=\"1\""));
    const auto tree = treeOf(blob);
    EXPECT_EQ(valueIn(tree, "levelmatch"), 0.0f);
    EXPECT_EQ(tree.getNumChildren(), (int) a->getParameters().size()); // every value, once

    auto b = makePre();
    restore(*b, blob);
    EXPECT_TRUE(b->getLastStateRestoreError().isEmpty());
    for (auto* parameter : a->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(parameter)->paramID;
        EXPECT_NEAR(getParameter(*b, id), id == "levelmatch" ? 0.0f : getParameter(*a, id), 1e-4f) << id;
    }
    EXPECT_TRUE(b->followHelp.load());
    EXPECT_EQ(b->helpLanguage.load(), 2);
    EXPECT_EQ(b->connection.consoleId.load(), console);
    EXPECT_EQ(b->connection.discovery.modelHold.load(), 1);
    EXPECT_EQ(b->connection.discovery.modelLinkIndex.load(), 5);
    EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(b->parameters.state, "user", "Mine"));
    for (const char* property : {"followHelp", "helpLanguage", "consoleGroup", "modelHold"})
        EXPECT_FALSE(b->parameters.state.hasProperty(property)) << property;

    // Restoring is idempotent.
    const auto once = liveSnapshot(*b);
    restore(*b, blob);
    EXPECT_EQ(liveSnapshot(*b), once);

    // Unconnected, the blob names no console.
    a->connection.select(0);
    EXPECT_FALSE(treeOf(saved(*a)).hasProperty("consoleGroup"));
}

// Older states and the instance properties, as one table: each row is the
// root attributes and PARAM children of a blob, restored into a fresh PRE
// that had joined another console and held its model.
TEST(PreState, MigrationTable)
{
    using Values = std::vector<std::pair<const char*, float>>;
    const struct
    {
        const char* what;
        const char* root; // the tag
        const char* attributes;
        const char* params;
        Values expected;
        std::uint64_t console; // after the restore
        int helpLanguage;
        int hold;
    } cases[] = {
        // (Without "consoleGroup" a blob leaves the PRE unconnected.)
        {"legacy low cut 50 Hz, before the continuous frequency",
         "ROZURAZUR",
         "",
         "<PARAM id=\"lowcut\" value=\"3\"/>",
         {{"lowcut", 3}, {"lowcutfreq", 50}, {"lowcutenabled", 0}},
         0,
         0,
         0},
        {"legacy low cut 400 Hz",
         "ROZURAZUR",
         "",
         "<PARAM id=\"lowcut\" value=\"12\"/>",
         {{"lowcutfreq", 400}},
         0,
         0,
         0},
        {"legacy low cut out of range",
         "ROZURAZUR",
         "",
         "<PARAM id=\"lowcut\" value=\"40\"/>",
         {{"lowcutfreq", 400}},
         0,
         0,
         0},
        {"legacy low cut below range",
         "ROZURAZUR",
         "",
         "<PARAM id=\"lowcut\" value=\"-5\"/>",
         {{"lowcut", 0}, {"lowcutfreq", 50}},
         0,
         0,
         0},
        {"no low cut at all",
         "ROZURAZUR",
         "",
         "<PARAM id=\"model\" value=\"2\"/>",
         {{"lowcutfreq", 50}, {"lowcutenabled", 0}, {"model", 2}},
         0,
         0,
         0},
        {"current low cut kept",
         "ROZURAZUR",
         "",
         "<PARAM id=\"lowcut\" value=\"5\"/><PARAM id=\"lowcutfreq\" value=\"90\"/>"
         "<PARAM id=\"lowcutenabled\" value=\"1\"/>",
         {{"lowcut", 5}, {"lowcutfreq", 90}, {"lowcutenabled", 1}},
         0,
         0,
         0},
        {"eco on, before the qualities",
         "ROZURAZUR",
         "",
         "<PARAM id=\"eco\" value=\"1\"/>",
         {{"realtimeQuality", 1}, {"bounceQuality", 0}},
         0,
         0,
         0},
        {"eco off, before the qualities",
         "ROZURAZUR",
         "",
         "<PARAM id=\"eco\" value=\"0\"/>",
         {{"realtimeQuality", 1}, {"bounceQuality", 2}},
         0,
         0,
         0},
        {"qualities kept",
         "ROZURAZUR",
         "",
         "<PARAM id=\"eco\" value=\"1\"/><PARAM id=\"realtimeQuality\" value=\"0\"/>"
         "<PARAM id=\"bounceQuality\" value=\"1\"/>",
         {{"realtimeQuality", 0}, {"bounceQuality", 1}},
         0,
         0,
         0},
        {"level match saved on",
         "ROZURAZUR",
         "",
         "<PARAM id=\"levelmatch\" value=\"1\"/>",
         {{"levelmatch", 0}},
         0,
         0,
         0},
        {"help language above the range", "ROZURAZUR", "helpLanguage=\"7\" followHelp=\"1\"", "", {}, 0, 3, 0},
        {"help language below the range", "ROZURAZUR", "helpLanguage=\"-2\"", "", {}, 0, 0, 0},
        // Whole numbers and switches read as the framework reads them,
        // without its overflow on the most negative int.
        {"help language of the most negative int", "ROZURAZUR", "helpLanguage=\"-2147483648\"", "", {}, 0, 0, 0},
        {"help language beyond any int", "ROZURAZUR", "helpLanguage=\"99999999999999999999\"", "", {}, 0, 3, 0},
        {"model hold of the most negative int", "ROZURAZUR", "modelHold=\"-2147483648\"", "", {}, 0, 0, 1},
        {"model hold beyond any int", "ROZURAZUR", "modelHold=\"4294967296\"", "", {}, 0, 0, 1},
        // The legacy choice read as a number, truncated and clamped; one
        // beyond the range of double (which the parameter does not take
        // either) as if it were missing.
        {"legacy low cut with an exponent",
         "ROZURAZUR",
         "",
         "<PARAM id=\"lowcut\" value=\"1e1\"/>",
         {{"lowcut", 10}, {"lowcutfreq", 220}, {"lowcutenabled", 0}},
         0,
         0,
         0},
        {"legacy low cut far above its choices",
         "ROZURAZUR",
         "",
         "<PARAM id=\"lowcut\" value=\"1e30\"/>",
         {{"lowcut", 12}, {"lowcutfreq", 400}},
         0,
         0,
         0},
        {"legacy low cut beyond any number",
         "ROZURAZUR",
         "",
         "<PARAM id=\"lowcut\" value=\"1e11111111111\"/>",
         {{"lowcut", 0}, {"lowcutfreq", 50}},
         0,
         0,
         0},
        {"eco beyond any number",
         "ROZURAZUR",
         "",
         "<PARAM id=\"eco\" value=\"1e11111111111\"/>",
         {{"eco", 0}, {"realtimeQuality", 1}, {"bounceQuality", 2}},
         0,
         0,
         0},
        {"eco with an exponent",
         "ROZURAZUR",
         "",
         "<PARAM id=\"eco\" value=\"1e0\"/>",
         {{"eco", 1}, {"realtimeQuality", 1}, {"bounceQuality", 0}},
         0,
         0,
         0},
        {"console group with other characters", "ROZURAZUR", "consoleGroup=\"00ff-x\"", "", {}, 0xff, 0, 0},
        {"console group in upper case with 0x", "ROZURAZUR", "consoleGroup=\"0xAB12\"", "", {}, 0xab12, 0, 0},
        {"console group longer than 16 digits",
         "ROZURAZUR",
         "consoleGroup=\"123456789abcdef01\"",
         "",
         {},
         0x23456789abcdef01ull,
         0,
         0},
        {"console group without digits", "ROZURAZUR", "consoleGroup=\"zz\"", "", {}, 0, 0, 0},
        {"model hold", "ROZURAZUR", "modelHold=\"1\"", "<PARAM id=\"model\" value=\"6\"/>", {{"model", 6}}, 0, 0, 1},
        {"root tag in lower case",
         "rozurazur",
         "consoleGroup=\"beef\"",
         "<PARAM id=\"input\" value=\"-6\"/>",
         {{"input", -6}},
         0xbeef,
         0,
         0},
        {"a child without value: the default", "ROZURAZUR", "", "<PARAM id=\"texture\"/>", {{"texture", 100}}, 0, 0, 0},
        {"unmentioned parameters keep their values", "ROZURAZUR", "", "", {{"output", -2.5f}}, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto p = makePre();
        p->connection.select(0x99);
        p->connection.discovery.modelHold.store(1);
        setParameter(*p, "output", -2.5f);
        setParameter(*p, "texture", 40.0f);
        restore(*p, blobOfXml(juce::String("<") + c.root + " " + c.attributes + ">" + c.params + "</" + c.root + ">"));
        EXPECT_TRUE(p->getLastStateRestoreError().isEmpty()) << p->getLastStateRestoreError();
        for (const auto& [id, value] : c.expected)
            EXPECT_NEAR(getParameter(*p, id), value, 1e-3f) << id;
        EXPECT_EQ(p->connection.consoleId.load(), c.console);
        EXPECT_EQ(p->helpLanguage.load(), c.helpLanguage);
        EXPECT_EQ(p->connection.discovery.modelHold.load(), c.hold);
        EXPECT_EQ(p->parameters.state.getType().toString(), "ROZURAZUR");
        EXPECT_TRUE(p->resetRequest.load());
    }
}

TEST(PreState, ARestoreWritesTheModelRowAndClearsPendingCommands)
{
    auto p = makePre();
    p->connection.select(0x5151);
    {
        auto& d = p->connection.discovery;
        auto guard = d.lock();
        const int own = d.ownIndex(guard);
        ASSERT_GE(own, 0);
        d.modelRegion()->rows[own].modelCommand = 3;
        d.modelRegion()->rows[own].protectCommand = 0;
    }
    p->levelMatchDone.store(true);
    p->levelMatchResultOk.store(true);
    restore(*p, blobOfXml("<ROZURAZUR consoleGroup=\"5151\" modelHold=\"1\"><PARAM id=\"model\" value=\"4\"/>"
                          "</ROZURAZUR>"));
    const auto row = ownRow(*p);
    EXPECT_EQ(row.protect, 1);
    EXPECT_EQ(row.currentModel, 4);
    EXPECT_EQ(row.modelCommand, -1);
    EXPECT_EQ(row.protectCommand, -1);
    EXPECT_EQ(p->connection.discovery.modelLinkIndex.load(), 4);
    // A level match finished before the restore is not applied after it.
    EXPECT_FALSE(p->levelMatchDone.load());
    EXPECT_FALSE(p->levelMatchResultOk.load());
    const auto* slot = rezazu::pre::PreMixLinkRegistry::instance().slot(p->mixLinkSlot.index);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->consoleId.load(), 0x5151u);
}

TEST(PreState, DamagedAndForeignBlobsChangeNothingAndSayWhy)
{
    auto p = makePre();
    setParameter(*p, "input", 3.0f);
    p->helpLanguage.store(1);
    p->connection.select(0x7777);
    p->connection.discovery.modelHold.store(1);
    const auto good = saved(*p);
    const auto before = liveSnapshot(*p);
    for (const auto& [what, blob] : damagedBlobs(good, preCaseTexts))
    {
        restore(*p, blob);
        EXPECT_EQ(liveSnapshot(*p), before) << what;
        EXPECT_TRUE(p->getLastStateRestoreError().isNotEmpty()) << what;
    }
    p->setStateInformation(nullptr, 0);
    EXPECT_EQ(liveSnapshot(*p), before);
    EXPECT_TRUE(p->getLastStateRestoreError().isNotEmpty());

    restore(*p, good);
    EXPECT_TRUE(p->getLastStateRestoreError().isEmpty()) << p->getLastStateRestoreError();
}

// A state whose elements carry as many attributes as the reader takes is
// restored, and what is saved afterwards restores in the next session.
TEST(PreState, CrowdedStatesAreSavedSoThatTheNextSessionRestoresThem)
{
    auto p = makePre();
    checkCrowdedStatesSurviveTheNextSession(*p, preCaseTexts);
}

TEST(PreState, NonFiniteAndOutOfRangeValuesNeverReachTheParameters)
{
    auto p = makePre();
    restore(*p, blobOfXml("<ROZURAZUR><PARAM id=\"input\" value=\"nan\"/><PARAM id=\"headroom\" value=\"inf\"/>"
                          "<PARAM id=\"texture\" value=\"-inf\"/><PARAM id=\"output\" value=\"1e30\"/>"
                          "<PARAM id=\"mix\" value=\"-7\"/><PARAM id=\"model\" value=\"nan\"/>"
                          "<PARAM id=\"lowcutfreq\" value=\"1e9\"/><PARAM id=\"lowcut\" value=\"inf\"/></ROZURAZUR>"));
    const std::pair<const char*, float> expected[] = {
        {"input", 0.0f}, {"headroom", 20.4f}, {"texture", 100.0f},    {"output", 12.0f},
        {"mix", 0.0f},   {"model", 0.0f},     {"lowcutfreq", 400.0f}, {"lowcut", 0.0f},
    };
    for (const auto& [id, value] : expected)
        EXPECT_NEAR(getParameter(*p, id), value, 1e-3f) << id;
    for (auto* param : p->getParameters())
        EXPECT_TRUE(std::isfinite(param->getValue()));
}

// Value texts that are no number or a number beyond the range of double
// give the default (the framework's own reader overflowed on the latter and
// made it 0); the framework never reads such text.
TEST(PreState, ValueTextsAreReadWithACheckedReader)
{
    auto p = makePre();
    checkNumberTexts(*p, preCaseTexts, stateLoader(*p));
}

// A state may hold no more text than a preset file (16 MiB; refused with
// the reason, see DamagedAndForeignBlobsChangeNothingAndSayWhy), a property
// far longer than any the plug-ins write is not carried into the next save,
// and what a load accepts the next save writes so that it restores.
TEST(PreState, LongPropertiesAndSavesWithinWhatTheNextSessionRestores)
{
    auto p = makePre();
    checkLongPropertiesAreNotCarried(*p, preCaseTexts, stateLoader(*p));
    checkSavesTooLongForTheNextLoad(*p, preCaseTexts, stateLoader(*p));
}

// A PRE in no console saves no console, whatever its live tree holds (a
// console there would be joined when the state is restored).
TEST(PreState, AnUnconnectedPreSavesNoConsoleWhateverItsLiveTreeHolds)
{
    auto p = makePre();
    p->parameters.state.setProperty("consoleGroup", "77", nullptr);
    ASSERT_EQ(p->connection.consoleId.load(), 0u);
    const auto blob = saved(*p);
    EXPECT_FALSE(treeOf(blob).hasProperty("consoleGroup"));
    auto next = makePre();
    next->connection.select(0x4242);
    restore(*next, blob);
    EXPECT_EQ(next->connection.consoleId.load(), 0u);
}

TEST(PreState, FuzzedBlobsNeverCrashAndLeaveFiniteParameters)
{
    auto p = makePre();
    setParameter(*p, "texture", 120.0f);
    p->connection.select(0xf022);
    const auto good = saved(*p);
    std::mt19937 rng(4321);
    for (int round = 0; round < 600; ++round)
    {
        auto blob = good;
        mutateBlob(blob, rng);
        restore(*p, blob);
        for (auto* param : p->getParameters())
            ASSERT_TRUE(std::isfinite(param->getValue()) && param->getValue() >= 0.0f && param->getValue() <= 1.0f)
                << round;
        ASSERT_EQ(p->parameters.state.getType().toString(), "ROZURAZUR");
        ASSERT_LE(p->helpLanguage.load(), 3);
        ASSERT_GE(p->helpLanguage.load(), 0);
    }
    restore(*p, good);
    EXPECT_NEAR(getParameter(*p, "texture"), 120.0f, 1e-3f);
    EXPECT_EQ(p->connection.consoleId.load(), 0xf022u);
}
