// The kit's PRE side, on a PRE-shaped stand-in (a "ROZURAZUR" parameter
// tree, factory rows with the PRE's fields, a manager with only the
// name-based loader): the plug-in data, the PRE factory steps with their
// low-cut rules, the PRE's texts, its own folder and extension, and each
// plug-in refusing the other's preset file.
#include "PresetTestSupport.h"

using namespace rezazu::test;
using rezazu::VizeziPresetIdentity;
using rezazu::VizeziPresetMenu;
using rezazu::VizeziPresetPlugin;
using rezazu::VizeziPresetWriter;

namespace
{
class PrePresetMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testHome();
        clearPresetFolders();
        editor.addAndMakeVisible(button);
        editor.setSize(1056, 510);
    }
    void TearDown() override { clearPresetFolders(); }

    VizeziPresetMenu::Target target()
    {
        return VizeziPresetMenu::makeTarget(processor, manager, prestandin::factoryPresets,
                                            prestandin::factoryPresets.size());
    }
    void pick(int id)
    {
        VizeziPresetMenu::resultHandler(editor, button, target(), VizeziPresetMenu::UserPresets::list(plugin), nullptr,
                                        alerts.alerts())(id);
    }
    juce::File folder() const { return plugin.folder(); }

    const VizeziPresetPlugin& plugin = VizeziPresetPlugin::pre();
    prestandin::Processor processor;
    prestandin::Manager manager;
    juce::Component editor;
    juce::TextButton button{"PRESET"};
    RecordedAlerts alerts;
};
} // namespace

TEST(PresetPlugins, WhatDiffersBetweenTheTwoPlugins)
{
    testHome();
    const auto& bus = VizeziPresetPlugin::bus();
    const auto& pre = VizeziPresetPlugin::pre();
    const struct
    {
        const char* what;
        juce::String busValue, preValue, expectedBus, expectedPre;
    } rows[] = {
        {"kind", bus.kind, pre.kind, "BUS", "PRE"},
        {"tree type", bus.stateType, pre.stateType, "DUZAVUREV", "ROZURAZUR"},
        {"extension", bus.extension, pre.extension, ".duzavurev", ".rozurazur"},
        {"product folder", bus.productFolder, pre.productFolder, "RARUVE VED", "DADIRO ZIR"},
        {"momentary", bus.momentaryParameter, pre.momentaryParameter, "gainmatch", "levelmatch"},
        {"install failed", bus.installFailedText, pre.installFailedText, "The preset could not be written.",
         "The preset could not be installed."},
        {"delete missing", bus.deleteMissingText, pre.deleteMissingText, "The selected preset could not be deleted.",
         "The selected preset no longer exists."},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.busValue, row.expectedBus) << row.what;
        EXPECT_EQ(row.preValue, row.expectedPre) << row.what;
    }
    EXPECT_TRUE(bus.folder().getFullPathName().endsWith("/DEZEZA DODAR/RARUVE VED/Presets"));
    EXPECT_TRUE(pre.folder().getFullPathName().endsWith("/DEZEZA DODAR/DADIRO ZIR/Presets"));
    EXPECT_TRUE(pre.folder().isAChildOf(testHome()));

    EXPECT_EQ(VizeziPresetPlugin::forStateType("DUZAVUREV"), &bus);
    EXPECT_EQ(VizeziPresetPlugin::forStateType("ROZURAZUR"), &pre);
    EXPECT_EQ(VizeziPresetPlugin::forStateType("duzavurev"), nullptr);
    EXPECT_EQ(VizeziPresetPlugin::forStateType("OTHER"), nullptr);

    // The kit and the BUS's preset manager agree on the folder and extension.
    auto processor = makeProcessor();
    DuzavuRevPresetManager manager(processor->parameters);
    EXPECT_EQ(manager.getPresetFile("x").getParentDirectory(), bus.folder());
    EXPECT_EQ(manager.getPresetFile("x").getFileExtension(), bus.extension);
}

TEST_F(PrePresetMenu, FactoryRowsFollowThePreSteps)
{
    processor.set("eco", 1.0f);
    processor.set("mixlink", 1.0f);
    processor.set("realtimeQuality", 2.0f);
    processor.set("bounceQuality", 0.0f);
    const auto menu = VizeziPresetMenu::buildMenu(target(), {});
    juce::PopupMenu::MenuItemIterator first(menu);
    ASSERT_TRUE(first.next());
    EXPECT_EQ(first.getItem().text, "Init PRE");
    EXPECT_TRUE(first.getItem().isTicked);

    const struct
    {
        int id;
        float lowcutfreq, lowcutenabled;
    } cases[] = {
        {2, 30.0f, 1.0f}, // 03 - Drum Bite
        {3, 50.0f, 0.0f}, // 04 - Bass Iron: no low cut
        {4, 65.0f, 1.0f}, // 05 - Vocal Body
        {1, 50.0f, 0.0f}, // Init PRE
    };
    for (const auto& c : cases)
    {
        const auto& row = prestandin::factoryPresets[(size_t) c.id - 1];
        processor.set("lowcut", 5.0f);
        processor.set("levelmatch", 1.0f);
        HostEar host(processor);
        pick(c.id);
        EXPECT_EQ(host.gestureBegins, 12) << row.name;
        EXPECT_EQ(host.gestureEnds, 12) << row.name;
        const std::pair<const char*, float> values[] = {
            {"model", (float) row.model},
            {"input", row.input},
            {"headroom", row.headroom},
            {"texture", row.texture},
            {"mix", row.mix},
            {"output", row.output},
            {"lowcut", 0.0f},
            {"lowcutfreq", c.lowcutfreq},
            {"lowcutenabled", c.lowcutenabled},
            {"lowcutslope", (float) row.slope},
            {"levelmatch", 0.0f},
            {"alive", (float) row.alive},
            {"eco", 1.0f},
            {"mixlink", 1.0f},
            {"realtimeQuality", 2.0f},
            {"bounceQuality", 0.0f},
        };
        for (const auto& [id, value] : values)
            EXPECT_NEAR(processor.value(id), value, 0.006f) << row.name << " " << id;
        EXPECT_TRUE(VizeziPresetIdentity::matches(processor.parameters.state, "factory", row.name));
        EXPECT_EQ(host.stateAnnouncements, 1) << row.name;
    }
}

TEST_F(PrePresetMenu, UserPresetsLiveInThePreFolderAndUseThePreTexts)
{
    // A BUS preset is not a PRE preset: each plug-in lists its own folder.
    VizeziPresetPlugin::bus().folder().createDirectory();
    exactFile(VizeziPresetPlugin::bus().folder(), "Bus Only.duzavurev").replaceWithText("<DUZAVUREV/>");
    folder().createDirectory();
    exactFile(folder(), "Vox.rozurazur").replaceWithText("<ROZURAZUR/>");
    exactFile(folder(), "Gone.rozurazur").replaceWithText("<ROZURAZUR/>");
    const auto listed = VizeziPresetMenu::UserPresets::list(plugin);
    ASSERT_EQ(listed.names, juce::StringArray({"Gone", "Vox"}));

    // A manager without loadPresetFile is asked by name.
    VizeziPresetMenu::resultHandler(editor, button, target(), listed, nullptr, alerts.alerts())(10001);
    EXPECT_EQ(manager.loaded, juce::StringArray("Vox"));

    exactFile(folder(), "Gone.rozurazur").deleteFile();
    VizeziPresetMenu::resultHandler(editor, button, target(), listed, nullptr, alerts.alerts())(10002);
    alerts.reply(1);
    EXPECT_EQ(alerts.titles, juce::StringArray("Preset action failed"));
    EXPECT_EQ(alerts.messages, juce::StringArray("The selected preset no longer exists."));
}

TEST_F(PrePresetMenu, TheWriterSavesPrePresetsWithThePreTexts)
{
    processor.set("levelmatch", 1.0f);
    for (const char* expected : {"My PRE preset", "My PRE preset 2"})
    {
        const auto saved = VizeziPresetWriter::save(processor, processor.parameters, plugin, "My PRE preset");
        ASSERT_TRUE(saved.result.wasOk()) << saved.result.getErrorMessage();
        EXPECT_EQ(saved.name, expected);
        EXPECT_EQ(saved.file, exactFile(folder(), juce::String(expected) + ".rozurazur"));
    }
    const auto xml = juce::parseXML(exactFile(folder(), "My PRE preset.rozurazur"));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "ROZURAZUR");
    EXPECT_EQ(xml->getStringAttribute("rozuraZursetName"), "My PRE preset");
    EXPECT_EQ(xml->getChildByAttribute("id", "levelmatch")->getDoubleAttribute("value", -1.0), 0.0);
    EXPECT_TRUE(VizeziPresetIdentity::matches(processor.parameters.state, "user", "My PRE preset 2"));

    const auto refused =
        VizeziPresetWriter::save(processor, processor.parameters, plugin, "Next",
                                 [](const juce::File&, const juce::File&) { return rezazu::presets::Install::failed; });
    EXPECT_EQ(refused.result.getErrorMessage(), "The preset could not be installed.");
    EXPECT_EQ(folder().findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 2);
}

TEST_F(PrePresetMenu, EachPluginRefusesTheOthersPresets)
{
    // A PRE preset as the PRE saves it, given to the BUS under its extension.
    const auto pre = VizeziPresetWriter::save(processor, processor.parameters, plugin, "From The PRE");
    ASSERT_TRUE(pre.result.wasOk());
    auto bus = makeProcessor();
    const auto busFolder = VizeziPresetPlugin::bus().folder();
    busFolder.createDirectory();
    ASSERT_TRUE(pre.file.copyFileTo(exactFile(busFolder, "From The PRE.duzavurev")));

    DuzavuRevPresetManager busManager(bus->parameters);
    juce::Component busEditor;
    juce::TextButton busButton;
    busEditor.addAndMakeVisible(busButton);
    const auto before = bus->parameters.state.toXmlString();
    VizeziPresetMenu::resultHandler(
        busEditor, busButton,
        VizeziPresetMenu::makeTarget(*bus, busManager, rezazu::bus::factoryPresets, rezazu::bus::factoryPresets.size()),
        VizeziPresetMenu::UserPresets::list(VizeziPresetPlugin::bus()), nullptr,
        alerts.alerts())(VizeziPresetMenu::firstUserId);
    EXPECT_EQ(alerts.titles, juce::StringArray("Preset action failed"));
    EXPECT_EQ(alerts.messages, juce::StringArray("The selected file is not a RARUVE VED preset."));
    EXPECT_EQ(bus->parameters.state.toXmlString(), before);

    // A BUS preset carries the BUS's root tag, which the PRE's reader, with
    // its exact root check, refuses ("The selected file is not a DADIRO ZIR
    // preset.").
    const auto saved = VizeziPresetWriter::save(*bus, bus->parameters, VizeziPresetPlugin::bus(), "From The BUS");
    ASSERT_TRUE(saved.result.wasOk());
    const auto xml = juce::parseXML(saved.file);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "DUZAVUREV");
}
