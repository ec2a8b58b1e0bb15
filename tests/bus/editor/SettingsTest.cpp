// The per-user settings file: what an editor reads when it opens, what the
// size and colour-set handlers write, and two editors writing at once.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using rezazu::test::EditorRig;
using rezazu::test::settingsFile;
using rezazu::test::storedSetting;
using rezazu::test::writeSettings;

TEST(BusEditorSettings, StoredValuesAreClampedWhenRead)
{
    struct Case
    {
        std::vector<std::pair<const char*, int>> stored;
        int colourSet, size;
    };
    const Case cases[] = {
        {{}, 0, 1}, // no file: the defaults
        {{{"colourSet", 9}, {"interfaceSize", -3}}, 4, 0},
        {{{"colourSet", -2}, {"interfaceSize", 5}}, 0, 2},
        {{{"colourSet", 3}}, 3, 1},
        {{{"interfaceSize", 0}}, 0, 0},
    };
    for (const auto& c : cases)
    {
        settingsFile().deleteFile();
        if (!c.stored.empty())
        {
            auto file = settingsFile();
            file.getParentDirectory().createDirectory();
            juce::PropertiesFile properties(file, rezazu::userSettings::options("RARUVE VED"));
            for (const auto& [key, value] : c.stored)
                properties.setValue(key, value);
            properties.save();
        }
        EditorRig rig(true);
        EXPECT_EQ(rig.editor->getColourSets().getCurrent(), c.colourSet);
        EXPECT_EQ(rig.editor->getOptions().colourSetBox.getSelectedId(), c.colourSet + 1);
        EXPECT_EQ(rig.editor->getLayoutIndex(), c.size);
        EXPECT_EQ(rig.editor->getWidth(), DuzavuRevAudioProcessorEditor::layouts[(size_t) c.size].width);
    }
}

TEST(BusEditorSettings, OpeningWritesNothing)
{
    writeSettings({{"colourSet", 2}, {"interfaceSize", 2}});
    const auto before = settingsFile().loadFileAsString();
    {
        EditorRig rig(true);
        rig.tick(3);
    }
    EXPECT_EQ(settingsFile().loadFileAsString(), before);
}

TEST(BusEditorSettings, ColourSetChoiceIsStoredAndShown)
{
    EditorRig rig;
    auto& e = *rig.editor;
    e.getOptions().colourSetBox.setSelectedId(2, juce::sendNotificationSync); // "Copper"
    EXPECT_EQ(e.getColourSets().getCurrent(), 1);
    EXPECT_EQ(storedSetting("colourSet"), 1);
    EXPECT_EQ(e.getOptions().colourSetBox.getSelectedId(), 2);

    // The surface is drawn through the set: a tinted copy is made on paint.
    auto image = e.createComponentSnapshot(e.getLocalBounds());
    EXPECT_GT(e.getColourSets().cachedImages(), 0u);

    // The same set again only writes the setting again; an out-of-range
    // choice is clamped.
    e.getOptions().onColourSet(1);
    EXPECT_EQ(storedSetting("colourSet"), 1);
    e.getOptions().onColourSet(12);
    EXPECT_EQ(e.getColourSets().getCurrent(), 4);
    EXPECT_EQ(storedSetting("colourSet"), 4);
    EXPECT_EQ(e.getOptions().colourSetBox.getSelectedId(), 5);
}

// Each editor used to write the settings from the copy it read when it
// opened, so the second of two open editors put back the first one's old
// value. A write now reloads the file first and changes only its own key.
TEST(BusEditorSettings, TwoEditorsWritingLoseNeithersChange)
{
    EditorRig first;
    EditorRig second(true);
    first.editor->getOptions().onColourSet(3);
    second.editor->getOptions().onSize(2);
    EXPECT_EQ(storedSetting("colourSet"), 3);
    EXPECT_EQ(storedSetting("interfaceSize"), 2);

    second.editor->getOptions().onColourSet(1);
    first.editor->getOptions().onSize(0);
    EXPECT_EQ(storedSetting("colourSet"), 1);
    EXPECT_EQ(storedSetting("interfaceSize"), 0);

    // Closing both writes nothing stale back.
    first.editor = nullptr;
    second.editor = nullptr;
    EXPECT_EQ(storedSetting("colourSet"), 1);
    EXPECT_EQ(storedSetting("interfaceSize"), 0);
}

TEST(BusEditorSettings, AnotherProgramsValuesSurviveAWrite)
{
    EditorRig rig;
    // Another process writes the other key after this editor opened.
    writeSettings({{"interfaceSize", 0}});
    rig.editor->getOptions().onColourSet(2);
    EXPECT_EQ(storedSetting("interfaceSize"), 0);
    EXPECT_EQ(storedSetting("colourSet"), 2);
}

TEST(BusEditorSettings, AnUnwritableFolderIsNoFailure)
{
    // A file where the settings folder should be: nothing can be stored, the
    // editor still opens with the defaults and its handlers still work.
    auto folder = settingsFile().getParentDirectory();
    folder.deleteRecursively();
    folder.replaceWithText("not a folder");
    {
        EditorRig rig(true);
        EXPECT_EQ(rig.editor->getLayoutIndex(), 1);
        rig.editor->getOptions().onColourSet(2);
        rig.editor->getOptions().onSize(0);
        EXPECT_EQ(rig.editor->getColourSets().getCurrent(), 2);
        EXPECT_EQ(rig.editor->getWidth(), 1056);
    }
    folder.deleteFile();
}
} // namespace
