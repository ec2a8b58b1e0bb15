// The kit's PRE side with the PRE processor, its preset manager and its
// factory table: the plug-in data agreeing with the manager, the factory rows
// applied through the menu with their low-cut rules, the PRE's texts through
// the menu, its own folder and extension, a PRE save loading back into a
// fresh PRE, and each plug-in refusing the other's preset file.
#include "PresetTestSupport.h"

using namespace rezazu::test;
using rezazu::VizeziPresetIdentity;
using rezazu::VizeziPresetMenu;
using rezazu::VizeziPresetWriter;

namespace
{
// Runs the PRE's presets through processor, manager and menu, with real files in the preset
// folders of a test home. The fixture calls the menu's result handler with an item id, as if the
// user had chosen it, and collects the alerts instead of showing them. Factory rows start at item
// 1; user presets start at firstUserId in the order of the listing, followed by their delete
// items. Results are read back from the parameters, the state tree and the saved files. Tests
// outside the fixture compare the PRE with the BUS and have to set up the home and clear the
// folders themselves.
float valueOf(RozuraZurAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue(id)->load();
}

// Takes the value in the parameter's own units, as valueOf() returns it. The host call expects 0
// to 1, so a frequency such as 72 has to be converted first.
void set(RozuraZurAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

class PrePresetMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The home comes first, so that the folders cleared next are the ones inside it.
        testHome();
        clearPresetFolders();
        processor = std::make_unique<RozuraZurAudioProcessor>();
        manager = std::make_unique<RozuraZurPresetManager>(processor->parameters);
        editor.addAndMakeVisible(button);
        editor.setSize(1056, 510);
    }
    // A preset left behind would appear in the next listing and shift the item ids that the tests
    // count on.
    void TearDown() override { clearPresetFolders(); }

    VizeziPresetMenu::Target target()
    {
        return VizeziPresetMenu::makeTarget(*processor, *manager, rezazu::pre::factoryPresets,
                                            rezazu::pre::factoryPresets.size());
    }
    /** Opens the menu on a fresh snapshot of the folder and picks an item. */
    void pick(int id) { pickFrom(VizeziPresetMenu::UserPresets::list(plugin), id); }
    // Runs what follows a choice in the menu without opening one. The listing is passed in so that
    // a test can change the folder after the snapshot was taken; the id counts positions in that
    // snapshot, not in the folder as it is now.
    void pickFrom(const VizeziPresetMenu::UserPresets& listed, int id)
    {
        VizeziPresetMenu::resultHandler(editor, button, target(), listed, nullptr, alerts.alerts())(id);
    }
    juce::File folder() const { return plugin.folder(); }
    void writePreset(const juce::String& fileName, const juce::String& text)
    {
        folder().createDirectory();
        // A failed ASSERT leaves only this helper; the calling test carries on and fails at its
        // later checks.
        ASSERT_TRUE(exactFile(folder(), fileName).replaceWithText(text));
    }

    const rezazu::presets::PresetRules& plugin = RozuraZurPresetManager::rules();
    std::unique_ptr<RozuraZurAudioProcessor> processor;
    // Built on the processor's parameters, so it is declared after the processor and destroyed
    // before it.
    std::unique_ptr<RozuraZurPresetManager> manager;
    juce::Component editor;
    juce::TextButton button{"PRESET"};
    // Titles and messages pile up over several picks; clear them before checking the next alert on
    // its own.
    RecordedAlerts alerts;
};
} // namespace

TEST(PresetPlugins, WhatDiffersBetweenTheTwoPlugins)
{
    testHome();
    // The kit reads all of it from the preset managers' rules.
    const auto& bus = DuzavuRevPresetManager::rules();
    const auto& pre = RozuraZurPresetManager::rules();
    // Actual and expected texts of both plug-ins stand side by side, and `what` names the row when
    // one differs.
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

    // The menu of each plug-in takes its own manager's rules; a plug-in's
    // rules save only its own tree (a tree type differing in case is another).
    auto busProcessor = makeProcessor();
    DuzavuRevPresetManager busManager(busProcessor->parameters);
    RozuraZurAudioProcessor preProcessor;
    RozuraZurPresetManager preManager(preProcessor.parameters);
    // Compares addresses, not contents: the target has to refer to the very rules object the
    // manager returns. One factory row is enough here, since only the rules are looked at.
    EXPECT_EQ(&VizeziPresetMenu::makeTarget(*busProcessor, busManager, rezazu::bus::factoryPresets, 1).plugin, &bus);
    EXPECT_EQ(&VizeziPresetMenu::makeTarget(preProcessor, preManager, rezazu::pre::factoryPresets, 1).plugin, &pre);
    EXPECT_TRUE(VizeziPresetWriter::save(preProcessor, preProcessor.parameters, bus, "Crossed").result.failed());
    EXPECT_TRUE(VizeziPresetWriter::save(*busProcessor, busProcessor->parameters, pre, "Crossed").result.failed());
    // A copy, so that changing the tree type does not touch the rules the other tests share.
    auto lowerCase = bus;
    lowerCase.stateType = "duzavurev";
    EXPECT_TRUE(
        VizeziPresetWriter::save(*busProcessor, busProcessor->parameters, lowerCase, "Crossed").result.failed());
    // A refused save must also leave no file, under either plug-in's name.
    EXPECT_FALSE(bus.folder().getChildFile("Crossed.duzavurev").exists());
    EXPECT_FALSE(pre.folder().getChildFile("Crossed.rozurazur").exists());

    // The managers use the rules they give: folder, extension and tree type.
    EXPECT_EQ(busManager.getPresetFile("x").getParentDirectory(), bus.folder());
    EXPECT_EQ(busManager.getPresetFile("x").getFileExtension(), bus.extension);
    EXPECT_EQ(busProcessor->parameters.state.getType().toString(), bus.stateType);

    EXPECT_EQ(preManager.getPresetFile("x").getParentDirectory(), pre.folder());
    EXPECT_EQ(preManager.getPresetFile("x").getFileExtension(), pre.extension);
    // The constant and presetDirectory() give the extension and the folder without going through
    // the rules, so they are checked against them here.
    EXPECT_EQ(RozuraZurPresetManager::extension, pre.extension);
    EXPECT_EQ(rezazu::pre::presetDirectory(rezazu::presets::PresetRules::vendorFolder), pre.folder());
    EXPECT_EQ(preProcessor.parameters.state.getType().toString(), pre.stateType);
}

TEST_F(PrePresetMenu, EveryFactoryRowFollowsThePreSteps)
{
    // An empty user listing will do, because only the first factory item is inspected.
    const auto menu = VizeziPresetMenu::buildMenu(target(), {});
    juce::PopupMenu::MenuItemIterator first(menu);
    ASSERT_TRUE(first.next());
    EXPECT_EQ(first.getItem().text, "Init PRE");
    EXPECT_TRUE(first.getItem().isTicked); // a new PRE is "Init PRE"

    set(*processor, "eco", 1.0f);
    set(*processor, "mixlink", 1.0f);
    set(*processor, "realtimeQuality", 1.0f);
    set(*processor, "bounceQuality", 0.0f);
    // The menu's ids: row r is item r + 1; walk them backwards so that every
    // row changes something.
    for (int r = (int) rezazu::pre::factoryPresets.size(); --r >= 0;)
    {
        // The index is a signed int because the loop ends when it drops below 0, which an unsigned
        // one never does.
        const auto& row = rezazu::pre::factoryPresets[(size_t) r];
        set(*processor, "lowcut", 5.0f);
        set(*processor, "levelmatch", 1.0f);
        // Attached after the two set() calls, so that it hears only the pick. Those calls move
        // lowcut and levelmatch away from 0, which makes the row's reset of both visible.
        HostEar host(*processor);
        pick(r + 1);
        // Twelve is the number of parameters a row writes, from "model" to "alive" in the table
        // below. The four after them keep the values set before the loop and must not add
        // gestures.
        EXPECT_EQ(host.gestureBegins, 12) << row.name;
        EXPECT_EQ(host.gestureEnds, 12) << row.name;
        // A low-cut frequency of 0 in a row means off: the frequency goes to 50 and the switch to
        // 0. A row with 80 would give 80 and 1. The slope is taken from the row either way.
        const bool lowCut = row.lowCutHz > 0.0f;
        const std::pair<const char*, float> values[] = {
            {"model", (float) row.model},
            {"input", row.input},
            {"headroom", row.headroom},
            {"texture", row.texture},
            {"mix", row.mix},
            {"output", row.output},
            {"lowcut", 0.0f},
            {"lowcutfreq", lowCut ? row.lowCutHz : 50.0f},
            {"lowcutenabled", lowCut ? 1.0f : 0.0f},
            {"lowcutslope", (float) row.slope},
            {"levelmatch", 0.0f},
            {"alive", (float) row.alive},
            {"eco", 1.0f}, // a factory row leaves these alone
            {"mixlink", 1.0f},
            {"realtimeQuality", 1.0f},
            {"bounceQuality", 0.0f},
        };
        for (const auto& [id, value] : values)
            EXPECT_NEAR(valueOf(*processor, id), value, 0.01f) << row.name << " " << id;
        EXPECT_TRUE(VizeziPresetIdentity::matches(processor->parameters.state, "factory", row.name));
        // Twelve parameters move, but the state is announced once for the whole row.
        EXPECT_EQ(host.stateAnnouncements, 1) << row.name;
    }
}

TEST_F(PrePresetMenu, UserPresetsLiveInThePreFolderAndFailWithThePreTexts)
{
    // A BUS preset is not a PRE preset: each plug-in lists its own folder.
    DuzavuRevPresetManager::rules().folder().createDirectory();
    exactFile(DuzavuRevPresetManager::rules().folder(), "Bus Only.duzavurev").replaceWithText("<DUZAVUREV/>");
    // The one good preset. The other three fail for different reasons: a file that disappears,
    // text that is not XML, and a tree of the other plug-in.
    writePreset("Vox.rozurazur", "<ROZURAZUR><PARAM id=\"input\" value=\"7.5\"/></ROZURAZUR>");
    writePreset("Gone.rozurazur", "<ROZURAZUR/>");
    writePreset("Text.rozurazur", "this is not xml");
    writePreset("Bus.rozurazur", "<DUZAVUREV><PARAM id=\"input\" value=\"1\"/></DUZAVUREV>");
    const auto listed = VizeziPresetMenu::UserPresets::list(plugin);
    // The names come sorted, and the picks below use their positions: Bus is 0, Gone 1, Text 2 and
    // Vox 3.
    ASSERT_EQ(listed.names, juce::StringArray({"Bus", "Gone", "Text", "Vox"}));

    // LOAD USER through the manager's loader of the listed file.
    pickFrom(listed, VizeziPresetMenu::firstUserId + 3);
    EXPECT_TRUE(alerts.titles.isEmpty()) << alerts.messages.joinIntoString("|");
    EXPECT_NEAR(valueOf(*processor, "input"), 7.5f, 1e-4f);
    EXPECT_TRUE(VizeziPresetIdentity::matches(processor->parameters.state, "user", "Vox"));

    // Each failure shows the manager's text; the live state stays as it was.
    exactFile(folder(), "Gone.rozurazur").deleteFile(); // removed after the menu opened
    // The whole tree as text, so that even a partly applied preset would show up as a difference.
    const auto before = processor->parameters.state.toXmlString();
    // In the order Gone, Text, Bus, which gives the missing, damaged and wrong plug-in messages
    // listed below.
    for (int k : {1, 2, 0})
        pickFrom(listed, VizeziPresetMenu::firstUserId + k);
    EXPECT_EQ(alerts.titles,
              juce::StringArray({"Preset action failed", "Preset action failed", "Preset action failed"}));
    EXPECT_EQ(alerts.messages,
              juce::StringArray({"The selected preset no longer exists.", "The selected preset is damaged.",
                                 "The selected file is not a DADIRO ZIR preset."}));
    EXPECT_EQ(processor->parameters.state.toXmlString(), before);

    // DELETE USER of a file that is gone: the PRE's own text.
    alerts.titles.clear();
    alerts.messages.clear();
    // Delete items follow the load items. With four names, firstUserId + 4 deletes the first one,
    // Bus, and firstUserId + 5 deletes Gone.
    pickFrom(listed, VizeziPresetMenu::firstUserId + listed.names.size() + 1);
    // The delete goes ahead only once its question is answered; 1 is the answer that confirms it.
    alerts.reply(1);
    EXPECT_EQ(alerts.messages, juce::StringArray("The selected preset no longer exists."));
}

TEST_F(PrePresetMenu, APreSaveLoadsBackIntoAFreshPre)
{
    set(*processor, "model", 6.0f);
    set(*processor, "headroom", 11.5f);
    set(*processor, "lowcutfreq", 72.0f);
    set(*processor, "lowcutenabled", 1.0f);
    set(*processor, "levelmatch", 1.0f);
    // The same name is saved twice. The second save finds the file in place and takes the next
    // number instead of overwriting it.
    for (const char* expected : {"My PRE preset", "My PRE preset 2"})
    {
        const auto saved = VizeziPresetWriter::save(*processor, processor->parameters, plugin, "My PRE preset");
        ASSERT_TRUE(saved.result.wasOk()) << saved.result.getErrorMessage();
        EXPECT_EQ(saved.name, expected);
        EXPECT_EQ(saved.file, exactFile(folder(), juce::String(expected) + ".rozurazur"));
    }
    const auto xml = juce::parseXML(exactFile(folder(), "My PRE preset.rozurazur"));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "ROZURAZUR");
    EXPECT_EQ(xml->getStringAttribute("rozuraZursetName"), "My PRE preset");
    // levelmatch was on when the preset was saved, but as the momentary parameter it is written as
    // 0. The default of -1 tells a missing value from a stored 0.
    EXPECT_EQ(xml->getChildByAttribute("id", "levelmatch")->getDoubleAttribute("value", -1.0), 0.0);
    EXPECT_TRUE(VizeziPresetIdentity::matches(processor->parameters.state, "user", "My PRE preset 2"));

    // A fresh PRE loads it through its menu and gets every value.
    RozuraZurAudioProcessor fresh;
    RozuraZurPresetManager freshManager(fresh.parameters);
    const auto listed = VizeziPresetMenu::UserPresets::list(plugin);
    ASSERT_EQ(listed.names, juce::StringArray({"My PRE preset", "My PRE preset 2"}));
    // target() would load back into the PRE that made the preset, so the target is built from the
    // fresh PRE and its own manager.
    VizeziPresetMenu::resultHandler(editor, button,
                                    VizeziPresetMenu::makeTarget(fresh, freshManager, rezazu::pre::factoryPresets,
                                                                 rezazu::pre::factoryPresets.size()),
                                    listed, nullptr, alerts.alerts())(VizeziPresetMenu::firstUserId);
    EXPECT_TRUE(alerts.titles.isEmpty()) << alerts.messages.joinIntoString("|");
    for (auto* parameter : processor->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(parameter)->paramID;
        // levelmatch is the exception: the file holds 0, whatever the saving PRE has it at.
        const float expected = id == "levelmatch" ? 0.0f : valueOf(*processor, id.toRawUTF8());
        EXPECT_NEAR(valueOf(fresh, id.toRawUTF8()), expected, 1e-4f) << id;
    }
    EXPECT_TRUE(VizeziPresetIdentity::matches(fresh.parameters.state, "user", "My PRE preset"));

    // The last argument stands in for the install step and always reports failure, which brings up
    // the PRE's own error text without a real disk error.
    const auto refused =
        VizeziPresetWriter::save(*processor, processor->parameters, plugin, "Next",
                                 [](const juce::File&, const juce::File&) { return rezazu::presets::Install::failed; });
    EXPECT_EQ(refused.result.getErrorMessage(), "The preset could not be installed.");
    // Only the two earlier presets remain: the failed save leaves neither "Next" nor a temporary
    // file. Directories are counted too.
    EXPECT_EQ(folder().findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 2);
}

TEST_F(PrePresetMenu, EachPluginRefusesTheOthersPresets)
{
    // A PRE preset as the PRE saves it, given to the BUS under its extension.
    const auto pre = VizeziPresetWriter::save(*processor, processor->parameters, plugin, "From The PRE");
    ASSERT_TRUE(pre.result.wasOk());
    auto bus = makeProcessor();
    const auto busFolder = DuzavuRevPresetManager::rules().folder();
    busFolder.createDirectory();
    // The BUS extension gets the file into the BUS listing, so the refusal has to come from the
    // tree type inside it.
    ASSERT_TRUE(pre.file.copyFileTo(exactFile(busFolder, "From The PRE.duzavurev")));

    DuzavuRevPresetManager busManager(bus->parameters);
    juce::Component busEditor;
    juce::TextButton busButton;
    busEditor.addAndMakeVisible(busButton);
    const auto busBefore = bus->parameters.state.toXmlString();
    // The copied file is the only preset in the BUS folder, so firstUserId picks it.
    VizeziPresetMenu::resultHandler(
        busEditor, busButton,
        VizeziPresetMenu::makeTarget(*bus, busManager, rezazu::bus::factoryPresets, rezazu::bus::factoryPresets.size()),
        VizeziPresetMenu::UserPresets::list(DuzavuRevPresetManager::rules()), nullptr,
        alerts.alerts())(VizeziPresetMenu::firstUserId);
    EXPECT_EQ(alerts.messages, juce::StringArray("The selected file is not a RARUVE VED preset."));
    EXPECT_EQ(bus->parameters.state.toXmlString(), busBefore);

    // A BUS preset as the BUS saves it, given to the PRE under its extension.
    const auto saved = VizeziPresetWriter::save(*bus, bus->parameters, DuzavuRevPresetManager::rules(), "From The BUS");
    ASSERT_TRUE(saved.result.wasOk());
    // Read into memory now, because clearing the folders below deletes the file.
    const auto busText = saved.file.loadFileAsString();
    EXPECT_TRUE(busText.contains("<DUZAVUREV"));
    // Also removes "From The PRE" from the PRE's folder, which leaves the BUS text as the only
    // item for firstUserId.
    clearPresetFolders();
    writePreset("From The BUS.rozurazur", busText);
    // The list still holds the BUS's refusal from the first half of the test.
    alerts.messages.clear();
    const auto preBefore = processor->parameters.state.toXmlString();
    pick(VizeziPresetMenu::firstUserId);
    EXPECT_EQ(alerts.messages, juce::StringArray("The selected file is not a DADIRO ZIR preset."));
    EXPECT_EQ(processor->parameters.state.toXmlString(), preBefore);
}

// Names are at most 64 characters, and also cut at a character boundary so
// that the file name, numbered forms included, stays within the 255 bytes a
// file system allows: "x" and 62 four-byte characters would be 249 bytes
// before the extension. Both plug-ins save, number, list and load such names.
TEST(PresetPlugins, LongNamesOfWideCharactersAreSavedNumberedAndLoadedByBothPlugins)
{
    testHome();
    clearPresetFolders();
    auto busProcessor = makeProcessor();
    DuzavuRevPresetManager busManager(busProcessor->parameters);
    RozuraZurAudioProcessor preProcessor;
    RozuraZurPresetManager preManager(preProcessor.parameters);

    const auto guitar = juce::String::fromUTF8("\xf0\x9f\x8e\xb8");
    // 63 characters, so the limit of 64 does not cut it, but 1 + 62 * 4 = 249 bytes. With a
    // 10-byte extension that makes 259, over the 255 allowed.
    const auto typed = "x" + juce::String::repeatedString(guitar, 62);
    // One wide character fewer gives 245 bytes, and exactly 255 with the extension.
    const auto first = "x" + juce::String::repeatedString(guitar, 61);
    // A number needs two more bytes. 245 + 2 + 10 would be 257, so another wide character goes:
    // 241 + 2 + 10 = 253.
    const auto numbered = "x" + juce::String::repeatedString(guitar, 60);
    const juce::String expected[] = {first, numbered + " 2", numbered + " 3"};

    // Runs the same steps for either plug-in. driveId and drive name a parameter and a value that
    // mark the saved preset, so that loading it can be recognised. An ASSERT that fails in here
    // ends only this call, and the other plug-in is still checked.
    auto check = [&](juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                     rezazu::presets::UserPresetManager& manager, const rezazu::presets::PresetRules& plugin,
                     const char* driveId, float drive)
    {
        SCOPED_TRACE(plugin.kind.toStdString());
        EXPECT_EQ(manager.sanitiseName(typed), first);
        EXPECT_EQ(manager.getPresetFile(typed), exactFile(plugin.folder(), first + plugin.extension));
        auto* parameter = parameters.getParameter(driveId);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(drive));
        for (const auto& name : expected)
        {
            // The full typed name is passed in every round; the shortening and the number come
            // from the save, in the order of `expected`.
            const auto saved = VizeziPresetWriter::save(processor, parameters, plugin, typed);
            ASSERT_TRUE(saved.result.wasOk()) << saved.result.getErrorMessage();
            EXPECT_EQ(saved.name, name);
            EXPECT_EQ(saved.file, exactFile(plugin.folder(), name + plugin.extension));
            EXPECT_LE(saved.file.getFileName().getNumBytesAsUTF8(), 255u);
            EXPECT_TRUE(VizeziPresetIdentity::matches(parameters.state, "user", name));
        }
        const auto listed = VizeziPresetMenu::UserPresets::list(plugin);
        // The count catches extra entries, which the contains() checks below would miss.
        EXPECT_EQ(listed.names.size(), 3);
        for (const auto& name : expected)
            EXPECT_TRUE(listed.names.contains(name)) << name;

        // Moves the parameter off the saved value, so that the value read after loading can only
        // come from the file.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(0.0f));
        // The numbered name goes in as listed and must find its file without being shortened
        // again: it takes 243 bytes, or 253 with the extension.
        const auto loaded = manager.loadPreset(numbered + " 3");
        ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
        EXPECT_NEAR(parameters.getRawParameterValue(driveId)->load(), drive, 1e-3f);
        EXPECT_TRUE(VizeziPresetIdentity::matches(parameters.state, "user", numbered + " 3"));
    };
    check(*busProcessor, busProcessor->parameters, busManager, DuzavuRevPresetManager::rules(), "drive", 42.0f);
    check(preProcessor, preProcessor.parameters, preManager, RozuraZurPresetManager::rules(), "input", 7.0f);
    // A plain TEST has no TearDown(), so the folders are cleared here for the tests that follow.
    clearPresetFolders();
}
