// The PRE's presets: the factory table and how a row is applied, the user
// preset folder with its names and legacy folders, and loading user preset
// files (the table both plug-ins share, the PRE's migrations, what a load
// leaves alone).
#include "PreTestSupport.h"

#include "bus/common/PluginStateBlob.h"
#include "bus/common/VizeziPresetIdentity.h"
#include "pre/processor/FactoryPresets.h"
#include "pre/processor/PresetManager.h"
#include "support/PluginStateCases.h"

#include <gtest/gtest.h>

using namespace rezazu::test;
using rezazu::VizeziPresetIdentity;

namespace
{
class PrePresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = makePre();
        folder = rezazu::pre::presetDirectory("DEZEZA DODAR");
        clearVendorFolders();
        folder.createDirectory();
    }
    void TearDown() override { clearVendorFolders(); }

    /** The current and the legacy vendor folders of the private home. */
    static void clearVendorFolders()
    {
        for (const char* vendor : {"DEZEZA DODAR", "Vurazedazez", "Dezeza Dodar"})
            rezazu::pre::presetDirectory(vendor).getParentDirectory().getParentDirectory().deleteRecursively();
    }

    void write(const juce::String& fileName, const juce::String& text)
    {
        ASSERT_TRUE(juce::File(folder.getFullPathName() + "/" + fileName).replaceWithText(text));
    }

    std::unique_ptr<RozuraZurAudioProcessor> processor;
    juce::File folder;
};
} // namespace

TEST_F(PrePresets, FolderAndFileNames)
{
    EXPECT_TRUE(folder.isAChildOf(testHome()));
    EXPECT_TRUE(folder.getFullPathName().endsWith("/DEZEZA DODAR/DADIRO ZIR/Presets"));

    RozuraZurPresetManager manager(processor->parameters);
    const struct
    {
        juce::String name, fileName;
    } cases[] = {
        {"  My Bass:Take 2.  ", "My Bass-Take 2.rozurazur"},
        {"     ", "User Preset.rozurazur"},
        {"~", "~.rozurazur"},
        {"~/evil", "~-evil.rozurazur"},
        {"../../x", "..-..-x.rozurazur"},
        {"Drums: A/B", "Drums- A-B.rozurazur"},
        {"Warm...", "Warm.rozurazur"},
        {juce::String::repeatedString("a", 70), juce::String::repeatedString("a", 64) + ".rozurazur"},
    };
    for (const auto& c : cases)
    {
        const auto file = manager.getPresetFile(c.name);
        EXPECT_EQ(file.getFileName(), c.fileName) << c.name;
        EXPECT_EQ(file.getParentDirectory(), folder) << c.name;
        EXPECT_EQ(RozuraZurPresetManager::sanitiseName(c.name) + ".rozurazur", c.fileName);
    }
    EXPECT_FALSE(manager.getPresetFile("Not there").exists()); // creates nothing
}

// The table both plug-ins' preset loaders run (missing, damaged, foreign,
// letter case, listed names, "~", non-finite and out-of-range values).
TEST_F(PrePresets, TheSharedTableOfPresetFiles)
{
    RozuraZurPresetManager manager(processor->parameters);
    runPresetFileCases(processor->parameters, manager, folder, preCaseTexts);
}

// A preset whose elements carry as many attributes as the reader takes loads,
// and the state saved afterwards restores in the next session.
TEST_F(PrePresets, CrowdedPresetsLeaveAStateTheNextSessionRestores)
{
    RozuraZurPresetManager manager(processor->parameters);
    checkCrowdedPresetsSurviveTheNextSession(*processor, manager, folder, preCaseTexts);
}

TEST_F(PrePresets, ALoadLeavesConsoleHelpHoldAndLevelMatchAlone)
{
    const std::uint64_t console = 0x5eed0001;
    processor->connection.select(console);
    processor->followHelp.store(true);
    processor->helpLanguage.store(2);
    processor->connection.discovery.modelHold.store(1);
    // Root properties a file may carry stay unused (the instance properties
    // of a state blob are not read from a preset).
    write("Carried.rozurazur", "<ROZURAZUR followHelp=\"0\" helpLanguage=\"1\" consoleGroup=\"77\" modelHold=\"0\" "
                               "rozuraZursetKind=\"factory\" rozuraZursetName=\"Init PRE\">"
                               "<PARAM id=\"texture\" value=\"42\"/></ROZURAZUR>");
    RozuraZurPresetManager manager(processor->parameters);
    ASSERT_TRUE(manager.loadPreset("Carried").wasOk());
    EXPECT_NEAR(getParameter(*processor, "texture"), 42.0f, 1e-4f);
    EXPECT_EQ(processor->connection.consoleId.load(), console);
    EXPECT_TRUE(processor->followHelp.load());
    EXPECT_EQ(processor->helpLanguage.load(), 2);
    EXPECT_EQ(processor->connection.discovery.modelHold.load(), 1);
    EXPECT_FALSE(processor->resetRequest.load());
    // The identity is the name asked for, not the file's.
    EXPECT_TRUE(VizeziPresetIdentity::matches(processor->parameters.state, "user", "Carried"));
}

// A preset changes none of the instance's own settings and carries none of
// them into the live state: a console it names is neither joined now nor
// saved with the next state (a PRE in no console restored from that state
// joined it), and help and hold keep what the instance has.
TEST_F(PrePresets, APresetCarriesNoConsoleIntoTheLiveStateOrTheNextSession)
{
    write("Console.rozurazur", "<ROZURAZUR consoleGroup=\"77\" followHelp=\"1\" helpLanguage=\"3\" modelHold=\"1\" "
                               "modelLinkEnabled=\"0\"><PARAM id=\"texture\" value=\"42\"/></ROZURAZUR>");
    RozuraZurPresetManager manager(processor->parameters);
    for (const std::uint64_t console : {std::uint64_t{0}, std::uint64_t{0x5eed0002}})
    {
        SCOPED_TRACE(console);
        processor->connection.select(console);
        ASSERT_TRUE(manager.loadPreset("Console").wasOk());
        EXPECT_EQ(processor->connection.consoleId.load(), console);
        for (const char* property : rezazu::stateblob::instanceProperties)
            EXPECT_FALSE(processor->parameters.state.hasProperty(property)) << property;

        juce::MemoryBlock blob;
        processor->getStateInformation(blob);
        auto next = makePre();
        next->setStateInformation(blob.getData(), (int) blob.getSize());
        EXPECT_EQ(next->connection.consoleId.load(), console);
        EXPECT_FALSE(next->followHelp.load());
        EXPECT_EQ(next->helpLanguage.load(), 0);
        EXPECT_EQ(next->connection.discovery.modelHold.load(), 0);
        EXPECT_NEAR(getParameter(*next, "texture"), 42.0f, 1e-4f);
    }
}

// Value texts that are no number or a number beyond the range of double
// give the default; properties far longer than any the plug-ins write are
// not carried into the next save; what a load accepts, the next save writes
// so that it restores.
TEST_F(PrePresets, NumbersLongPropertiesAndLongSavesAsInStates)
{
    RozuraZurPresetManager manager(processor->parameters);
    const auto load = presetLoader(manager, folder, preCaseTexts);
    checkNumberTexts(*processor, preCaseTexts, load);
    checkLongPropertiesAreNotCarried(*processor, preCaseTexts, load);
    checkSavesTooLongForTheNextLoad(*processor, preCaseTexts, load);
}

TEST_F(PrePresets, OlderPresetsAreMigrated)
{
    const struct
    {
        const char* what;
        const char* params;
        std::vector<std::pair<const char*, float>> expected;
    } cases[] = {
        {"legacy low cut 70 Hz",
         "<PARAM id=\"lowcut\" value=\"5\"/>",
         {{"lowcut", 5}, {"lowcutfreq", 70}, {"lowcutenabled", 0}, {"realtimeQuality", 1}, {"bounceQuality", 2}}},
        {"eco on, no qualities", "<PARAM id=\"eco\" value=\"1\"/>", {{"realtimeQuality", 1}, {"bounceQuality", 0}}},
        {"current preset unchanged",
         "<PARAM id=\"lowcut\" value=\"2\"/><PARAM id=\"lowcutfreq\" value=\"133\"/>"
         "<PARAM id=\"lowcutenabled\" value=\"1\"/><PARAM id=\"realtimeQuality\" value=\"0\"/>"
         "<PARAM id=\"bounceQuality\" value=\"1\"/>",
         {{"lowcut", 2}, {"lowcutfreq", 133}, {"lowcutenabled", 1}, {"realtimeQuality", 0}, {"bounceQuality", 1}}},
        {"saved while level match ran", "<PARAM id=\"levelmatch\" value=\"1\"/>", {{"levelmatch", 0}}},
    };
    RozuraZurPresetManager manager(processor->parameters);
    for (const auto& c : cases)
    {
        write("Old.rozurazur", juce::String("<ROZURAZUR>") + c.params + "</ROZURAZUR>");
        ASSERT_TRUE(manager.loadPreset("Old").wasOk()) << c.what;
        for (const auto& [id, value] : c.expected)
            EXPECT_NEAR(getParameter(*processor, id), value, 1e-3f) << c.what << ": " << id;
    }
}

TEST_F(PrePresets, TheListedFileIsLoadedAndDeleted)
{
    write("Vocal:Bus.rozurazur", "<ROZURAZUR><PARAM id=\"mix\" value=\"21\"/></ROZURAZUR>");
    write("Vocal-Bus.rozurazur", "<ROZURAZUR><PARAM id=\"mix\" value=\"42\"/></ROZURAZUR>");
    RozuraZurPresetManager manager(processor->parameters);
    const auto files = manager.getUserPresetFiles();
    ASSERT_EQ(files.size(), 2);

    ASSERT_TRUE(manager.loadPresetFile(files[1], "Vocal:Bus").wasOk());
    EXPECT_NEAR(getParameter(*processor, "mix"), 21.0f, 1e-4f);

    EXPECT_TRUE(manager.deletePreset("Vocal:Bus"));
    EXPECT_FALSE(juce::File(folder.getFullPathName() + "/Vocal:Bus.rozurazur").exists());
    EXPECT_TRUE(juce::File(folder.getFullPathName() + "/Vocal-Bus.rozurazur").existsAsFile());
    // Gone already: nothing else is deleted in its place.
    EXPECT_FALSE(manager.deletePreset("Vocal:Bus"));
    EXPECT_TRUE(juce::File(folder.getFullPathName() + "/Vocal-Bus.rozurazur").existsAsFile());
}

TEST_F(PrePresets, TheManagerBringsPresetsOfTheLegacyFoldersOver)
{
    const auto legacyA = rezazu::pre::presetDirectory("Vurazedazez");
    const auto legacyB = rezazu::pre::presetDirectory("Dezeza Dodar");
    legacyA.createDirectory();
    legacyB.createDirectory();
    legacyA.getChildFile("Both.rozurazur").replaceWithText("from A");
    legacyB.getChildFile("Both.rozurazur").replaceWithText("from B");
    legacyB.getChildFile("OnlyB.rozurazur").replaceWithText("B only");
    legacyB.getChildFile("Bus.duzavurev").replaceWithText("a BUS preset");
    write("Kept.rozurazur", "current");
    legacyA.getChildFile("Kept.rozurazur").replaceWithText("old");

    RozuraZurPresetManager manager(processor->parameters);
    EXPECT_EQ(folder.getChildFile("Both.rozurazur").loadFileAsString(), "from A");
    EXPECT_EQ(folder.getChildFile("OnlyB.rozurazur").loadFileAsString(), "B only");
    EXPECT_EQ(folder.getChildFile("Kept.rozurazur").loadFileAsString(), "current");
    EXPECT_FALSE(folder.getChildFile("Bus.duzavurev").exists());
    EXPECT_TRUE(legacyA.getChildFile("Both.rozurazur").existsAsFile()); // the old files stay
}

TEST_F(PrePresets, FactoryRows)
{
    const auto& rows = rezazu::pre::factoryPresets;
    ASSERT_EQ(rows.size(), 11u);
    const char* names[] = {"Init PRE",       "01 - Clean Reference", "02 - Alive Ready",   "03 - Drum Bite",
                           "04 - Bass Iron", "05 - Vocal Body",      "06 - Rounded Edges", "07 - Acoustic Detail",
                           "08 - RED Focus", "09 - Synth Grain",     "10 - Parallel Grit"};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_STREQ(rows[i].name, names[i]);

    // A new instance is row 0: its values and its identity.
    const auto& r0 = rows[0];
    EXPECT_TRUE(VizeziPresetIdentity::matches(processor->parameters.state, "factory", "Init PRE"));
    const std::pair<const char*, float> init[] = {{"model", (float) r0.model},
                                                  {"input", r0.input},
                                                  {"headroom", r0.headroom},
                                                  {"texture", r0.texture},
                                                  {"mix", r0.mix},
                                                  {"output", r0.output},
                                                  {"lowcutslope", (float) r0.slope},
                                                  {"alive", (float) r0.alive},
                                                  {"lowcutenabled", 0.0f},
                                                  {"lowcutfreq", 50.0f},
                                                  {"lowcut", 0.0f}};
    for (const auto& [id, value] : init)
        EXPECT_NEAR(getParameter(*processor, id), value, 1e-4f) << id;
    EXPECT_EQ(r0.headroom, 20.4f); // the single-precision value, as the default

    const struct
    {
        size_t row;
        float lowcutfreq, lowcutenabled;
    } lowCuts[] = {{3, 30, 1}, {4, 50, 0}, {5, 65, 1}, {9, 35, 1}, {1, 50, 0}};
    setParameter(*processor, "eco", 1.0f);
    setParameter(*processor, "mixlink", 1.0f);
    setParameter(*processor, "realtimeQuality", 1.0f);
    setParameter(*processor, "bounceQuality", 1.0f);
    for (const auto& c : lowCuts)
    {
        const auto& row = rows[c.row];
        setParameter(*processor, "lowcut", 7.0f);
        setParameter(*processor, "levelmatch", 1.0f);
        rezazu::pre::applyFactoryPreset(processor->parameters, row);
        EXPECT_EQ(getParameter(*processor, "lowcut"), 0.0f) << row.name;
        EXPECT_NEAR(getParameter(*processor, "lowcutfreq"), c.lowcutfreq, 1e-3f) << row.name;
        EXPECT_EQ(getParameter(*processor, "lowcutenabled"), c.lowcutenabled) << row.name;
        EXPECT_EQ(getParameter(*processor, "model"), (float) row.model) << row.name;
        EXPECT_NEAR(getParameter(*processor, "headroom"), row.headroom, 1e-4f) << row.name;
        EXPECT_EQ(getParameter(*processor, "levelmatch"), 0.0f) << row.name;
        for (const auto& [id, kept] :
             {std::pair{"eco", 1.0f}, {"mixlink", 1.0f}, {"realtimeQuality", 1.0f}, {"bounceQuality", 1.0f}})
            EXPECT_EQ(getParameter(*processor, id), kept) << row.name << " " << id;
        EXPECT_TRUE(VizeziPresetIdentity::matches(processor->parameters.state, "factory", row.name));
    }
}
