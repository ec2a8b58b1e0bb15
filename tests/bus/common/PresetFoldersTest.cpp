#include "bus/common/PresetFolders.h"
#include "bus/common/VizeziPresetIdentity.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** A private home folder for the test program: nothing touches the
    user's real folders. */
class PresetFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::createTempFile("presets-home");
        root.createDirectory();
        setenv("HOME", root.getFullPathName().toRawUTF8(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override { root.deleteRecursively(); }

    juce::File root;
};
} // namespace

TEST_F(PresetFolders, PresetDirectoryIsUnderTheApplicationDataFolderAndCreatesNothing)
{
    const auto folder = rezazu::presets::presetDirectory("DEZEZA DODAR", "RARUVE VED");
    EXPECT_TRUE(folder.isAChildOf(root)) << folder.getFullPathName();
    EXPECT_TRUE(folder.getFullPathName().endsWith("/DEZEZA DODAR/RARUVE VED/Presets"));
    EXPECT_FALSE(folder.exists());
}

TEST_F(PresetFolders, SanitiseName)
{
    const std::pair<juce::String, juce::String> cases[] = {
        {"  My Mix  ", "My Mix"},
        {"", "User Preset"},
        {"   ", "User Preset"},
        {". . ..", "User Preset"},
        {"a/b:c", "a-b-c"},
        {"<>:\"/\\|?*", "---------"},
        {"name. .", "name"},
        {juce::String::repeatedString("x", 63) + ".abcdef", juce::String::repeatedString("x", 63)},
        {juce::String::repeatedString("y", 70), juce::String::repeatedString("y", 64)},
        {"~", "~"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(rezazu::presets::sanitiseName(in), out) << in;
}

TEST_F(PresetFolders, ChildFileNeverLeavesTheFolder)
{
    const auto folder = root.getChildFile("Presets");
    for (const juce::String name : {"~", "~root", "~/x", "..", "a"})
    {
        const auto f = rezazu::presets::childFile(folder, rezazu::presets::sanitiseName(name), ".duzavurev");
        EXPECT_EQ(f.getParentDirectory(), folder) << name;
    }
    EXPECT_EQ(rezazu::presets::childFile(folder, "~", ".duzavurev").getFileName(), "~.duzavurev");
}

TEST_F(PresetFolders, ListedFileIsTheOneThatIsUsed)
{
    const auto folder = root.getChildFile("Presets");
    folder.createDirectory();
    const auto listed = folder.getChildFile("Vocal:Bus.duzavurev");
    const auto canonical = folder.getChildFile("Vocal-Bus.duzavurev");
    listed.replaceWithText("listed");
    canonical.replaceWithText("canonical");
    EXPECT_EQ(rezazu::presets::resolvePresetFile(folder, "Vocal:Bus", ".duzavurev"), listed);
    EXPECT_EQ(rezazu::presets::resolvePresetFile(folder, "Vocal-Bus", ".duzavurev"), canonical);
    // Names that are not plain file names fall back to the sanitised file.
    EXPECT_EQ(rezazu::presets::resolvePresetFile(folder, "../Presets/Vocal-Bus", ".duzavurev").getParentDirectory(),
              folder);
}

TEST_F(PresetFolders, MigrationCopiesMissingPresetsOnly)
{
    const auto oldFolder = root.getChildFile("old");
    const auto newFolder = root.getChildFile("new/deeper");
    oldFolder.createDirectory();
    oldFolder.getChildFile("A.duzavurev").replaceWithText("old A");
    oldFolder.getChildFile("B.duzavurev").replaceWithText("old B");
    oldFolder.getChildFile("notes.txt").replaceWithText("text");
    oldFolder.getChildFile("sub").createDirectory();
    oldFolder.getChildFile("sub/C.duzavurev").replaceWithText("nested");
    newFolder.createDirectory();
    newFolder.getChildFile("A.duzavurev").replaceWithText("new A");

    rezazu::presets::migratePresets(oldFolder, newFolder, ".duzavurev");
    EXPECT_EQ(newFolder.getChildFile("A.duzavurev").loadFileAsString(), "new A");
    EXPECT_EQ(newFolder.getChildFile("B.duzavurev").loadFileAsString(), "old B");
    EXPECT_FALSE(newFolder.getChildFile("notes.txt").exists());
    EXPECT_FALSE(newFolder.getChildFile("C.duzavurev").exists());
    EXPECT_TRUE(oldFolder.getChildFile("A.duzavurev").existsAsFile());
    EXPECT_TRUE(oldFolder.getChildFile("B.duzavurev").existsAsFile());

    const auto target = root.getChildFile("never");
    rezazu::presets::migratePresets(root.getChildFile("missing"), target, ".duzavurev");
    EXPECT_FALSE(target.exists());
}

TEST(PresetIdentity, SetAndMatches)
{
    juce::ValueTree state("DUZAVUREV");
    EXPECT_FALSE(rezazu::VizeziPresetIdentity::matches(state, "factory", "Init BUS"));
    EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(state, "", ""));
    rezazu::VizeziPresetIdentity::set(state, "factory", "Init BUS");
    EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(state, "factory", "Init BUS"));
    EXPECT_FALSE(rezazu::VizeziPresetIdentity::matches(state, "factory", "init bus"));
    rezazu::VizeziPresetIdentity::set(state, "user", "Mine");
    EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(state, "user", "Mine"));
    EXPECT_FALSE(rezazu::VizeziPresetIdentity::matches(state, "factory", "Mine"));
    rezazu::VizeziPresetIdentity::set({}, "user", "x"); // invalid tree: nothing happens
}
