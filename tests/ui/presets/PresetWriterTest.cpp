// The user preset writer of the BUS on real files in the private home
// folder: names, numbering, the 64-character rule, the file's text, a saved
// preset loading back into a fresh instance, and failed saves.
#include "PresetTestSupport.h"

#include "bus/common/PluginStateBlob.h"
#include "bus/common/XmlInput.h"
#include "support/PluginStateCases.h"

using namespace rezazu::test;
using rezazu::VizeziPresetIdentity;
using rezazu::VizeziPresetMenu;
using rezazu::VizeziPresetWriter;

namespace
{
// Lists everything directly inside the folder, hidden entries and subfolders included, so a
// leftover temporary file would show up too. Directory order depends on the file system, so the
// names are sorted, case-sensitively, before they are compared.
juce::StringArray fileNames(const juce::File& folder)
{
    juce::StringArray out;
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        out.add(f.getFileName());
    out.sort(false);
    return out;
}
} // namespace

TEST_F(BusPresetMenu, SavingTheDefaultNameTwiceNumbersTheSecond)
{
    HostEar host(*processor);
    EXPECT_EQ(saveAs("My BUS preset"), "My BUS preset");
    EXPECT_EQ(saveAs("My BUS preset"), "My BUS preset 2");
    // In sorted order the numbered file comes first: after the common text, a space (0x20) sorts
    // before a full stop (0x2E).
    EXPECT_EQ(fileNames(folder), juce::StringArray({"My BUS preset 2.duzavurev", "My BUS preset.duzavurev"}));

    const auto second = juce::parseXML(exactFile(folder, "My BUS preset 2.duzavurev"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getStringAttribute("rozuraZursetKind"), "user");
    EXPECT_EQ(second->getStringAttribute("rozuraZursetName"), "My BUS preset 2");
    EXPECT_TRUE(VizeziPresetIdentity::matches(processor->parameters.state, "user", "My BUS preset 2"));
    // One announcement for each of the two saves and no value changes: a save marks the state but
    // must not look like a parameter move to the host.
    EXPECT_EQ(host.stateAnnouncements, 2);
    EXPECT_EQ(host.valueChanges, 0);
}

TEST_F(BusPresetMenu, TypedNamesAndTheFilesTheyGive)
{
    const auto seventy = juce::String::repeatedString("0123456789", 7);
    // Typed name and stored name, saved in this order into one folder, so a row's number depends
    // on the rows above it. The trimmed second Mix finds the first one taken and becomes Mix 2.
    // Both long rows start from 70 characters: the first is cut to 64, the second to 62 so that
    // the added space and digit still end at 64. Moving or removing a row can change the numbers
    // expected below it.
    const std::pair<juce::String, juce::String> cases[] = {
        {"Mix", "Mix"},
        {"  Mix  ", "Mix 2"},
        {"Mix", "Mix 3"},
        {"", "User Preset"},
        {"    ", "User Preset 2"},
        {"Drums: A/B", "Drums- A-B"},
        {"Warm...", "Warm"},
        {"a<b>c|d?e*f\"g\\h", "a-b-c-d-e-f-g-h"},
        {"~", "~"},
        {"~/Library/x", "~-Library-x"},
        {"../../outside", "..-..-outside"},
        {".Dot", ".Dot"},
        {seventy, seventy.substring(0, 64)},
        {seventy, seventy.substring(0, 62) + " 2"},
        {juce::String::fromUTF8("Caf\xc3\xa9 \xe2\x80\x94 Bus"),
         juce::String::fromUTF8("Caf\xc3\xa9 \xe2\x80\x94 Bus")},
    };
    for (const auto& [typed, stored] : cases)
    {
        EXPECT_EQ(saveAs(typed), stored) << typed;
        EXPECT_TRUE(exactFile(folder, stored + ".duzavurev").existsAsFile()) << typed;
        EXPECT_TRUE(VizeziPresetIdentity::matches(processor->parameters.state, "user", stored)) << typed;
    }
    // Fifteen rows must give fifteen entries, which rules out one row overwriting another or a
    // temporary file staying behind. The .Dot preset counts too, since the search does not skip
    // hidden files.
    EXPECT_EQ(fileNames(folder).size(), (int) std::size(cases));
    EXPECT_EQ(users().names.size(), (int) std::size(cases)) << "every saved preset is listed";
    // Nothing anywhere else in the home folder.
    const auto everywhere = testHome().findChildFiles(juce::File::findFiles, true, "*.duzavurev");
    EXPECT_EQ(everywhere.size(), (int) std::size(cases));
    for (const auto& f : everywhere)
        EXPECT_EQ(f.getParentDirectory(), folder) << f.getFullPathName();
}

TEST_F(BusPresetMenu, TheTenthSaveOfALongNameKeeps61Characters)
{
    const auto seventy = juce::String::repeatedString("abcdefghij", 7);
    juce::String last;
    // The first save keeps 64 characters, the second to ninth keep 62 plus a space and one digit,
    // and the tenth needs three characters for its suffix, which leaves 61.
    for (int i = 0; i < 10; ++i)
        last = saveAs(seventy);
    EXPECT_EQ(last, seventy.substring(0, 61) + " 10");
    EXPECT_EQ(fileNames(folder).size(), 10);
    for (const auto& name : fileNames(folder))
        EXPECT_LE(name.upToLastOccurrenceOf(".duzavurev", false, false).length(), 64) << name;
}

TEST_F(BusPresetMenu, TheFileIsTheTreeAsTheFrameworkWritesXml)
{
    setParameter(*processor, "drive", 37.0f);
    setParameter(*processor, "gainmatch", 1.0f); // a measurement running
    saveAs("Format");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(exactFile(folder, "Format.duzavurev").loadFileAsData(bytes));
    const auto text = bytes.toString();

    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DUZAVUREV ")) << text;
    EXPECT_TRUE(text.endsWith("/DUZAVUREV>\r\n"));
    // The cast matters where char is signed: there a raw 0xef byte would compare as a negative
    // number and the check could never fail.
    EXPECT_NE((unsigned char) bytes[0], 0xef) << "no byte-order mark";
    EXPECT_EQ(text.replace("\r\n", "").indexOfChar('\n'), -1) << "every line ends in CR LF";
    for (const auto& line : juce::StringArray::fromLines(text))
        EXPECT_LE(line.length(), 90) << line; // attributes wrap past 60 characters

    // Exactly the framework's default text of the stored tree.
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    // Parsing the text and writing it again with default settings must give the same characters,
    // so a writer using another line length, line ending or header would be noticed.
    EXPECT_EQ(xml->toString(), text);

    // Every parameter once, with a value; the momentary switch stored as 0
    // while the live one keeps running.
    std::map<juce::String, int> seen;
    for (auto* child : xml->getChildWithTagNameIterator("PARAM"))
    {
        ++seen[child->getStringAttribute("id")];
        EXPECT_TRUE(child->hasAttribute("value")) << child->getStringAttribute("id");
    }
    // As many different ids as parameters, then a count of 1 for each: the first catches a missing
    // entry, the second one written twice.
    EXPECT_EQ(seen.size(), (size_t) processor->getParameters().size());
    for (const auto& [id, count] : seen)
        EXPECT_EQ(count, 1) << id;
    // The fallback of -1 keeps a missing attribute from passing as the expected 0.
    EXPECT_EQ(xml->getChildByAttribute("id", "gainmatch")->getDoubleAttribute("value", -1.0), 0.0);
    EXPECT_EQ(xml->getChildByAttribute("id", "drive")->getDoubleAttribute("value"), 37.0);
    EXPECT_FLOAT_EQ(getParameter(*processor, "gainmatch"), 1.0f);
}

TEST_F(BusPresetMenu, ASavedPresetLoadsBackIntoAFreshInstance)
{
    // Every parameter away from its default, at a value its own steps can hold.
    std::map<juce::String, float> saved;
    int i = 0;
    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        ASSERT_NE(ranged, nullptr);
        // Cycles through ten positions from 0.15 to 0.78, so neighbouring parameters get different
        // positions and a mix-up between them can be noticed.
        const float normalised = 0.15f + 0.07f * (float) (i++ % 10);
        // The trip through the real value snaps the position to a step of the parameter's range,
        // so the reload is not compared with a value the parameter cannot hold.
        ranged->setValueNotifyingHost(ranged->convertTo0to1(ranged->convertFrom0to1(normalised)));
        saved[ranged->paramID] = getParameter(*processor, ranged->paramID);
    }
    ASSERT_EQ(saveAs("Round Trip"), "Round Trip");

    auto fresh = makeProcessor();
    DuzavuRevPresetManager freshManager(fresh->parameters);
    juce::Component freshEditor;
    juce::TextButton freshButton;
    freshEditor.addAndMakeVisible(freshButton);
    const auto listed = VizeziPresetMenu::UserPresets::list(DuzavuRevPresetManager::rules());
    ASSERT_EQ(listed.names, juce::StringArray("Round Trip"));
    auto freshTarget = VizeziPresetMenu::makeTarget(*fresh, freshManager, rezazu::bus::factoryPresets,
                                                    rezazu::bus::factoryPresets.size());
    // Loads the way a menu choice does: the handler is built for the fresh instance and called at
    // once with the id of the first user entry, the only one listed.
    VizeziPresetMenu::resultHandler(freshEditor, freshButton, std::move(freshTarget), listed, nullptr,
                                    alerts.alerts())(VizeziPresetMenu::firstUserId);
    ASSERT_TRUE(alerts.messages.isEmpty()) << alerts.messages.joinIntoString(" | ");

    // The momentary switch was moved like the others but is stored as 0, so it comes back as 0.
    for (const auto& [id, value] : saved)
        EXPECT_FLOAT_EQ(getParameter(*fresh, id), id == "gainmatch" ? 0.0f : value) << id;
    EXPECT_TRUE(VizeziPresetIdentity::matches(fresh->parameters.state, "user", "Round Trip"));
}

// A preset holds the sound, never the instance's own settings: none of
// them is written, whatever the live tree holds.
TEST_F(BusPresetMenu, APresetIsSavedWithoutTheInstancesOwnSettings)
{
    // Each of these properties is put into the live tree first; otherwise its absence from the
    // file would prove nothing.
    for (const char* property : rezazu::stateblob::instanceProperties)
        processor->parameters.state.setProperty(property, "1", nullptr);
    ASSERT_EQ(saveAs("Clean"), "Clean");
    const auto xml = juce::parseXML(exactFile(folder, "Clean.duzavurev"));
    ASSERT_NE(xml, nullptr);
    for (const char* property : rezazu::stateblob::instanceProperties)
        EXPECT_FALSE(xml->hasAttribute(property)) << property;
    EXPECT_EQ(xml->getStringAttribute("rozuraZursetName"), "Clean");
}

// A state may hold content the plug-ins do not know whose text grows when
// it is written again (characters that escaping lengthens six times): a
// preset saved from it is still one the preset loader reads, without that
// content.
TEST_F(BusPresetMenu, APresetSavedAfterALongStateLoadsBack)
{
    // A plain double quote is legal inside the single-quoted attribute and takes one byte there,
    // but the framework writes it as a six-character entity. Each value is exactly as long as the
    // property limit.
    const std::string quotes((std::size_t) rezazu::stateblob::maxPropertyBytes, '"');
    std::string text = "<DUZAVUREV><PARAM id=\"drive\" value=\"61\"/>";
    for (int i = 0; i < 800; ++i)
        text += "<QUOTED q='" + quotes + "'/>";
    text += "</DUZAVUREV>";
    const auto blob = blobOfText(text); // 3.3 MB as it stands, 20 MB as the framework writes it
    processor->setStateInformation(blob.getData(), (int) blob.getSize());
    ASSERT_TRUE(processor->getLastStateRestoreError().isEmpty()) << processor->getLastStateRestoreError();

    ASSERT_EQ(saveAs("Long"), "Long");
    const auto file = exactFile(folder, "Long.duzavurev");
    EXPECT_LE(file.getSize(), rezazu::xmlinput::maxFileBytes);

    auto fresh = makeProcessor();
    DuzavuRevPresetManager freshManager(fresh->parameters);
    const auto result = freshManager.loadPreset("Long");
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_FLOAT_EQ(getParameter(*fresh, "drive"), 61.0f);
    EXPECT_TRUE(VizeziPresetIdentity::matches(fresh->parameters.state, "user", "Long"));
}

TEST_F(BusPresetMenu, AFailedSaveLeavesNothingAndSaysWhy)
{
    saveAs("Before");
    // Taken after a successful save, so the tree already names Before, and a failed save that put
    // Next there would show as a difference.
    const auto identity = processor->parameters.state.toXmlString();
    // Created after the first save, so it counts announcements from the failed attempts alone.
    HostEar host(*processor);

    // The file system refuses to put the finished file in place.
    const auto refused =
        VizeziPresetWriter::save(*processor, processor->parameters, DuzavuRevPresetManager::rules(), "Next",
                                 [](const juce::File&, const juce::File&) { return rezazu::presets::Install::failed; });
    // The step that installs the file was replaced by one that reports failure, which reaches this
    // error without a real disk fault.
    EXPECT_EQ(refused.result.getErrorMessage(), "The preset could not be written.");

    // The folder cannot be made: a file sits where it belongs.
    folder.deleteRecursively();
    // A plain file now has the folder's own path, so creating the folder must fail.
    ASSERT_TRUE(folder.replaceWithText("in the way"));
    const auto blocked = VizeziPresetWriter::saveAndReport(*processor, processor->parameters,
                                                           DuzavuRevPresetManager::rules(), "Next", alerts.alerts());
    EXPECT_TRUE(blocked.result.failed());
    EXPECT_EQ(alerts.titles, juce::StringArray("Preset could not be saved"));
    EXPECT_EQ(alerts.messages, juce::StringArray("The user preset folder could not be created."));

    EXPECT_EQ(processor->parameters.state.toXmlString(), identity);
    EXPECT_EQ(host.stateAnnouncements, 0);
    folder.deleteFile();
}

TEST_F(BusPresetMenu, TheSaveCallbackSavesWithThePresetManagersRules)
{
    VizeziPresetWriter::saveCallback(*processor, manager->rules())("From The Dialog");
    EXPECT_TRUE(exactFile(folder, "From The Dialog.duzavurev").existsAsFile());
    EXPECT_TRUE(VizeziPresetIdentity::matches(processor->parameters.state, "user", "From The Dialog"));
}
