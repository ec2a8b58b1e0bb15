/*
 * Checks how preset files, factory rows and preset names reach the live parameters, using real
 * files on disk. The fixture gives each test a new processor and an empty preset folder. A test
 * typically writes XML into that folder, builds a manager on the processor's parameter state,
 * loads by name and reads parameters and atomics back. Processor and manager share that state, so
 * a second load in the same test starts from what the first one left. Legacy files must be in
 * place before the manager is built, because its construction brings them over.
 */
#include "ProcessorTestSupport.h"

#include "bus/common/PluginStateBlob.h"
#include "bus/common/VizeziPresetIdentity.h"
#include "bus/processor/BusParameters.h"
#include "bus/processor/FactoryPresets.h"
#include "bus/processor/PresetManager.h"
#include "support/PluginStateCases.h"

#include <gtest/gtest.h>

using namespace rezazu::test;

namespace
{
class BusPresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The processor comes first because makeProcessor sets up the private home. The preset
        // directory has to be resolved after that to lie inside it, and the next lines delete
        // whatever is there.
        processor = makeProcessor();
        folder = rezazu::bus::presetDirectory("DEZEZA DODAR");
        folder.deleteRecursively();
        folder.createDirectory();
    }
    // Two levels up from "DEZEZA DODAR/RARUVE VED/Presets" is "DEZEZA DODAR", so the whole tree
    // goes and not just the presets.
    void TearDown() override { folder.getParentDirectory().getParentDirectory().deleteRecursively(); }

    void write(const juce::String& fileName, const juce::String& text)
    {
        // The path is joined as text because getChildFile takes a name starting with "~" as an
        // absolute path on POSIX systems, and one test writes "~.duzavurev". A failed ASSERT
        // leaves only this helper; the calling test goes on.
        ASSERT_TRUE(juce::File(folder.getFullPathName() + "/" + fileName).replaceWithText(text));
    }

    std::unique_ptr<DuzavuRevAudioProcessor> processor;
    juce::File folder;
};
} // namespace

TEST_F(BusPresets, FolderIsInsideThePrivateHome)
{
    EXPECT_TRUE(folder.isAChildOf(testHome()));
    EXPECT_TRUE(folder.getFullPathName().endsWith("DEZEZA DODAR/RARUVE VED/Presets"));
}

TEST_F(BusPresets, LoadResultsAndMessages)
{
    write("Good.duzavurev",
          "<DUZAVUREV><PARAM id=\"drive\" value=\"64\"/><PARAM id=\"gainmatch\" value=\"1\"/></DUZAVUREV>");
    write("Text.duzavurev", "this is not xml");
    write("Pre.duzavurev", "<ROZURAZUR><PARAM id=\"drive\" value=\"1\"/></ROZURAZUR>");
    write("Lower.duzavurev", "<duzavurev><PARAM id=\"drive\" value=\"1\"/></duzavurev>");
    // A directory with the preset extension exists but cannot be read as a file, so a test for
    // mere existence would not be enough to refuse it.
    juce::File(folder.getFullPathName() + "/Dir.duzavurev").createDirectory();

    processor->followHelp.store(true);
    processor->helpLanguage.store(3);
    const auto console = processor->connection.consoleId.load();

    DuzavuRevPresetManager manager(processor->parameters);
    struct Case
    {
        const char* name;
        const char* message; // empty: success
    };
    // The refused names come before "Good", so each is compared with a state that no preset has
    // touched. "Lower" is refused here although a saved state with the same lower-case root tag is
    // accepted.
    const Case cases[] = {
        {"Missing", "The selected preset is missing or damaged."},
        {"Dir", "The selected preset is missing or damaged."},
        {"Text", "The selected preset is missing or damaged."},
        {"Pre", "The selected file is not a RARUVE VED preset."},
        {"Lower", "The selected file is not a RARUVE VED preset."},
        {"Good", ""},
    };
    for (const auto& c : cases)
    {
        // The whole tree is compared as XML, so a refused load may not leave even a changed
        // property such as the preset identity behind.
        const auto before = processor->parameters.state.toXmlString();
        const auto result = manager.loadPreset(c.name);
        if (juce::String(c.message).isEmpty())
            EXPECT_TRUE(result.wasOk()) << c.name << ": " << result.getErrorMessage();
        else
        {
            EXPECT_EQ(result.getErrorMessage(), c.message) << c.name;
            EXPECT_EQ(processor->parameters.state.toXmlString(), before) << c.name;
        }
    }
    EXPECT_FLOAT_EQ(getParameter(*processor, "drive"), 64.0f);
    // The file asks for 1, but gain match is momentary and a load leaves it off.
    EXPECT_FLOAT_EQ(getParameter(*processor, "gainmatch"), 0.0f);
    // The identity holds the name the preset was loaded by, without the extension.
    EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(processor->parameters.state, "user", "Good"));
    // A preset is sound settings only: help and console stay as they were.
    EXPECT_TRUE(processor->followHelp.load());
    EXPECT_EQ(processor->helpLanguage.load(), 3);
    EXPECT_EQ(processor->connection.consoleId.load(), console);
    // Restoring a saved state raises this request; loading a preset must not.
    EXPECT_FALSE(processor->gainMatchResetRequest.load());
}

// The table both plug-ins' preset loaders run (missing, damaged, foreign,
// letter case, listed names, "~", non-finite and out-of-range values).
TEST_F(BusPresets, TheSharedTableOfPresetFiles)
{
    DuzavuRevPresetManager manager(processor->parameters);
    runPresetFileCases(processor->parameters, manager, folder, busCaseTexts);
}

// A preset whose elements carry as many attributes as the reader takes loads,
// and the state saved afterwards restores in the next session.
TEST_F(BusPresets, CrowdedPresetsLeaveAStateTheNextSessionRestores)
{
    DuzavuRevPresetManager manager(processor->parameters);
    checkCrowdedPresetsSurviveTheNextSession(*processor, manager, folder, busCaseTexts);
}

// Value texts that are no number or a number beyond the range of double
// give the default; properties far longer than any the plug-ins write are
// not carried into the next save; what a load accepts, the next save writes
// so that it restores.
TEST_F(BusPresets, NumbersLongPropertiesAndLongSavesAsInStates)
{
    DuzavuRevPresetManager manager(processor->parameters);
    // The same three checks also run on saved states with stateLoader; here the texts go through a
    // preset file and the manager instead.
    const auto load = presetLoader(manager, folder, busCaseTexts);
    checkNumberTexts(*processor, busCaseTexts, load);
    checkLongPropertiesAreNotCarried(*processor, busCaseTexts, load);
    checkSavesTooLongForTheNextLoad(*processor, busCaseTexts, load);
}

// A preset changes none of the instance's own settings and carries none of
// them into the live state, where the next save or a preset saved from it
// would take them along.
TEST_F(BusPresets, APresetCarriesNoInstancePropertiesIntoTheLiveState)
{
    const auto console = processor->connection.consoleId.load();
    // An id of 0 stands for an instance without a console, which would make the comparisons below
    // say little.
    ASSERT_NE(console, 0u);
    // Each value set here differs from the one in the file (help on against 0, language 2 against
    // 1, link 1 against 0), so an attribute that got through would show.
    processor->followHelp.store(true);
    processor->helpLanguage.store(2);
    processor->connection.discovery.modelLinkEnabled.store(1);
    write("Carried.duzavurev", "<DUZAVUREV consoleGroup=\"77\" followHelp=\"0\" helpLanguage=\"1\" "
                               "modelLinkEnabled=\"0\" modelHold=\"1\"><PARAM id=\"drive\" value=\"42\"/></DUZAVUREV>");
    DuzavuRevPresetManager manager(processor->parameters);
    ASSERT_TRUE(manager.loadPreset("Carried").wasOk());
    EXPECT_FLOAT_EQ(getParameter(*processor, "drive"), 42.0f);
    // Checking the atomics alone would miss an attribute that stays in the tree unused until the
    // next save writes it out.
    for (const char* property : rezazu::stateblob::instanceProperties)
        EXPECT_FALSE(processor->parameters.state.hasProperty(property)) << property;
    EXPECT_EQ(processor->connection.consoleId.load(), console);
    EXPECT_EQ((int) processor->connection.discovery.modelLinkEnabled.load(), 1);
    EXPECT_TRUE(processor->followHelp.load());
    EXPECT_EQ(processor->helpLanguage.load(), 2);

    // A round trip through a second processor shows that the save took the instance's own
    // settings, while the drive of 42 from the preset travels with them.
    juce::MemoryBlock blob;
    processor->getStateInformation(blob);
    auto next = makeProcessor();
    next->setStateInformation(blob.getData(), (int) blob.getSize());
    EXPECT_EQ(next->connection.consoleId.load(), console);
    EXPECT_EQ((int) next->connection.discovery.modelLinkEnabled.load(), 1);
    EXPECT_TRUE(next->followHelp.load());
    EXPECT_EQ(next->helpLanguage.load(), 2);
    EXPECT_FLOAT_EQ(getParameter(*next, "drive"), 42.0f);
}

TEST_F(BusPresets, OldPresetsAreMigratedAndBadValuesReplaced)
{
    // One file covers three rules. With no "busaliveamount" the migration takes it from
    // "aliveamount", giving 250, and adds the absent quality as 2. "nan" is no usable number, so
    // drive falls back to its default of 10. 500 is a number but out of range, so iron is clamped
    // to its upper limit of 150.
    write("Old.duzavurev", "<DUZAVUREV><PARAM id=\"aliveamount\" value=\"250\"/><PARAM id=\"drive\" value=\"nan\"/>"
                           "<PARAM id=\"iron\" value=\"500\"/></DUZAVUREV>");
    DuzavuRevPresetManager manager(processor->parameters);
    ASSERT_TRUE(manager.loadPreset("Old").wasOk());
    EXPECT_FLOAT_EQ(getParameter(*processor, "busaliveamount"), 250.0f);
    EXPECT_FLOAT_EQ(getParameter(*processor, "realtimeQuality"), 2.0f);
    EXPECT_FLOAT_EQ(getParameter(*processor, "drive"), 10.0f);
    EXPECT_FLOAT_EQ(getParameter(*processor, "iron"), 150.0f);
}

TEST_F(BusPresets, FileNamesStayInsideTheFolder)
{
    DuzavuRevPresetManager manager(processor->parameters);
    // These names would leave the folder or make a poor file name if joined to the path unchanged:
    // a home shortcut, parent steps, separators, blanks only, and a trailing dot and space.
    for (const juce::String name : {"~", "~/evil", "../../x", "a/b:c", "  ", "name. ."})
    {
        const auto file = manager.getPresetFile(name);
        // Comparing the direct parent is stricter than asking for a descendant: a name may not
        // open a subfolder either.
        EXPECT_EQ(file.getParentDirectory(), folder) << name;
        EXPECT_TRUE(file.getFileName().endsWith(".duzavurev"));
    }
    EXPECT_EQ(manager.getPresetFile("~").getFileName(), "~.duzavurev");
    EXPECT_EQ(manager.getPresetFile("a/b:c").getFileName(), "a-b-c.duzavurev");
    EXPECT_EQ(manager.getPresetFile("  ").getFileName(), "User Preset.duzavurev");

    // The odd name must work for loading too, not just for building the path.
    write("~.duzavurev", "<DUZAVUREV><PARAM id=\"drive\" value=\"5\"/></DUZAVUREV>");
    ASSERT_TRUE(manager.loadPreset("~").wasOk());
    EXPECT_FLOAT_EQ(getParameter(*processor, "drive"), 5.0f);
}

TEST_F(BusPresets, TheListedFileIsLoadedAndDeleted)
{
    // A file whose name is not in sanitised form, beside the canonical one.
    write("Vocal:Bus.duzavurev", "<DUZAVUREV><PARAM id=\"drive\" value=\"21\"/></DUZAVUREV>");
    // "Vocal:Bus" sanitises to "Vocal-Bus", so both names lead to this path if only the sanitised
    // form is used. The drives of 21 and 42 tell which file was really read.
    write("Vocal-Bus.duzavurev", "<DUZAVUREV><PARAM id=\"drive\" value=\"42\"/></DUZAVUREV>");
    DuzavuRevPresetManager manager(processor->parameters);
    const auto files = manager.getUserPresetFiles();
    ASSERT_EQ(files.size(), 2);

    ASSERT_TRUE(manager.loadPreset("Vocal:Bus").wasOk());
    EXPECT_FLOAT_EQ(getParameter(*processor, "drive"), 21.0f);
    EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(processor->parameters.state, "user", "Vocal:Bus"));
    ASSERT_TRUE(manager.loadPreset("Vocal-Bus").wasOk());
    EXPECT_FLOAT_EQ(getParameter(*processor, "drive"), 42.0f);

    // Deleting by the sanitised name would remove the wrong preset, so both files are checked
    // afterwards.
    EXPECT_TRUE(manager.deletePreset("Vocal:Bus"));
    EXPECT_FALSE(juce::File(folder.getFullPathName() + "/Vocal:Bus.duzavurev").exists());
    EXPECT_TRUE(juce::File(folder.getFullPathName() + "/Vocal-Bus.duzavurev").existsAsFile());
}

TEST_F(BusPresets, ManagerMigratesLegacyFolders)
{
    const auto legacyA = rezazu::bus::presetDirectory("Vurazedazez");
    const auto legacyB = rezazu::bus::presetDirectory("Dezeza Dodar");
    legacyA.createDirectory();
    legacyB.createDirectory();
    // The three names set the order of precedence: "Both" is in two legacy folders and the first
    // wins, "OnlyB" comes from the second, and "Kept" already exists in the current folder and is
    // not overwritten. Plain text is enough, since the files are compared and not loaded.
    legacyA.getChildFile("Both.duzavurev").replaceWithText("from A");
    legacyB.getChildFile("Both.duzavurev").replaceWithText("from B");
    legacyB.getChildFile("OnlyB.duzavurev").replaceWithText("B only");
    write("Kept.duzavurev", "current");
    legacyA.getChildFile("Kept.duzavurev").replaceWithText("old");

    // Building the manager is all that triggers the migration; no other call is made before the
    // checks.
    DuzavuRevPresetManager manager(processor->parameters);
    EXPECT_EQ(folder.getChildFile("Both.duzavurev").loadFileAsString(), "from A");
    EXPECT_EQ(folder.getChildFile("OnlyB.duzavurev").loadFileAsString(), "B only");
    EXPECT_EQ(folder.getChildFile("Kept.duzavurev").loadFileAsString(), "current");
    // The legacy file is copied, not moved, so it is still there afterwards.
    EXPECT_TRUE(legacyA.getChildFile("Both.duzavurev").existsAsFile());
    // TearDown clears the tree of the current folder, so the legacy trees are removed here.
    legacyA.getParentDirectory().getParentDirectory().deleteRecursively();
    legacyB.getParentDirectory().getParentDirectory().deleteRecursively();
}

TEST_F(BusPresets, FactoryRows)
{
    const auto& rows = rezazu::bus::factoryPresets;
    // This must stop the test on a wrong size, because rows[13] is read below.
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_STREQ(rows[0].name, "Init BUS");
    EXPECT_STREQ(rows[1].name, "01 - Clean Reference");
    EXPECT_STREQ(rows[13].name, "13 - BUS Drive Max");

    // Row 0 equals the parameter defaults.
    const auto& r0 = rows[0];
    const std::pair<const char*, float> init[] = {{"drive", r0.drive},
                                                  {"load", r0.load},
                                                  {"iron", r0.iron},
                                                  {"glue", r0.glue},
                                                  {"output", r0.output},
                                                  {"character", r0.character},
                                                  {"alive", r0.alive},
                                                  {"sweet", r0.sweet},
                                                  {"predrive", r0.predrive},
                                                  {"aliveamount", r0.aliveamount},
                                                  {"busaliveamount", r0.busaliveamount},
                                                  {"sweetamount", r0.sweetamount},
                                                  {"breathe", (float) r0.breathe}};
    // The processor is still untouched here, so its values are the defaults.
    for (const auto& [id, value] : init)
        EXPECT_FLOAT_EQ(getParameter(*processor, id), value) << id;

    // These three are not part of a row. Gain match starts on to show that applying a row switches
    // it off, while mixlink and quality are set to 0 and must stay there through the whole loop.
    setParameter(*processor, "mixlink", 0.0f);
    setParameter(*processor, "gainmatch", 1.0f);
    setParameter(*processor, "realtimeQuality", 0.0f);
    for (const auto& row : rows)
    {
        rezazu::bus::applyFactoryPreset(processor->parameters, row);
        EXPECT_FLOAT_EQ(getParameter(*processor, "drive"), row.drive) << row.name;
        EXPECT_FLOAT_EQ(getParameter(*processor, "output"), row.output) << row.name;
        EXPECT_FLOAT_EQ(getParameter(*processor, "breathe"), (float) row.breathe) << row.name;
        EXPECT_FLOAT_EQ(getParameter(*processor, "sweetamount"), row.sweetamount) << row.name;
        EXPECT_FLOAT_EQ(getParameter(*processor, "busaliveamount"), row.busaliveamount) << row.name;
        EXPECT_FLOAT_EQ(getParameter(*processor, "gainmatch"), 0.0f);
        EXPECT_FLOAT_EQ(getParameter(*processor, "mixlink"), 0.0f);
        EXPECT_FLOAT_EQ(getParameter(*processor, "realtimeQuality"), 0.0f);
        EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(processor->parameters.state, "factory", row.name));
    }
    // The loop ended on the last row, so this also shows a row replacing another one's values.
    // Sweet is switched off while its amount stays at 100: switch and amount are separate
    // parameters.
    rezazu::bus::applyFactoryPreset(processor->parameters, rows[1]);
    EXPECT_FLOAT_EQ(getParameter(*processor, "alive"), 0.0f);
    EXPECT_FLOAT_EQ(getParameter(*processor, "sweet"), 0.0f);
    EXPECT_FLOAT_EQ(getParameter(*processor, "sweetamount"), 100.0f);
}

TEST(BusPresetNames, Sanitise)
{
    EXPECT_EQ(DuzavuRevPresetManager::sanitiseName(" . . "), "User Preset");
    // Dots and spaces at the end must also be trimmed after the name is shortened: a cut at 64
    // characters would leave the 63 letters and the dot.
    EXPECT_EQ(DuzavuRevPresetManager::sanitiseName(juce::String::repeatedString("a", 63) + ". xyz"),
              juce::String::repeatedString("a", 63));
    EXPECT_EQ(DuzavuRevPresetManager::sanitiseName("a<b>c"), "a-b-c");
}
