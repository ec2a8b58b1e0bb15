#pragma once

// The cases both processors' state and preset tests run: damaged and foreign
// state blobs, fuzzed blobs, and the table of user preset files (missing,
// damaged, foreign, another letter case, a listed name that is not in
// sanitised form, a leading "~", non-finite and out-of-range values). What
// differs between the BUS and the PRE is data (PluginCaseTexts); the tables
// are the same. Header-only: each test program links its own processor.

#include "bus/common/PluginStateBlob.h"
#include "bus/common/VizeziPresetIdentity.h"
#include "bus/common/XmlInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace rezazu::test
{
/** One plug-in's side of the cases. */
struct PluginCaseTexts
{
    const char* rootTag;      ///< the parameter tree's type, "DUZAVUREV" or "ROZURAZUR"
    const char* otherRootTag; ///< the other plug-in's
    const char* extension;    ///< user preset files
    const char* momentary;    ///< the switch every load stores as 0
    const char* missing;      ///< preset load texts
    const char* damaged;
    const char* foreign;
    const char* number; ///< a continuous parameter the cases write, whose default is none of 0 and its ends
    float numberDefault, numberMinimum, numberMaximum;
};

inline const PluginCaseTexts busCaseTexts{"DUZAVUREV",
                                          "ROZURAZUR",
                                          ".duzavurev",
                                          "gainmatch",
                                          "The selected preset is missing or damaged.",
                                          "The selected preset is missing or damaged.",
                                          "The selected file is not a RARUVE VED preset.",
                                          "drive",
                                          10.0f,
                                          0.0f,
                                          100.0f};

inline const PluginCaseTexts preCaseTexts{"ROZURAZUR",
                                          "DUZAVUREV",
                                          ".rozurazur",
                                          "levelmatch",
                                          "The selected preset no longer exists.",
                                          "The selected preset is damaged.",
                                          "The selected file is not a DADIRO ZIR preset.",
                                          "headroom",
                                          20.4f,
                                          0.0f,
                                          24.0f};

/** A blob of the given XML text, framed as the processors write it. */
inline juce::MemoryBlock blobOfXml(const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    if (auto xml = juce::parseXML(xmlText))
        rezazu::stateblob::write(*xml, blob);
    return blob;
}

/** A blob around the given text exactly as it is (the frame, the text, a 0
    byte), however long. */
inline juce::MemoryBlock blobOfText(const std::string& text)
{
    juce::MemoryBlock blob;
    const std::uint32_t fields[2] = {rezazu::stateblob::magic, (std::uint32_t) text.size()};
    for (const auto field : fields)
        for (int i = 0; i < 4; ++i)
        {
            const auto byte = (char) (field >> (8 * i));
            blob.append(&byte, 1);
        }
    blob.append(text.data(), text.size());
    blob.append("", 1);
    return blob;
}

/** A well-formed state of the plug-in, one byte longer than a state or
    preset may be: one long attribute and the number at its minimum. */
inline std::string longerThanAStateMayHold(const PluginCaseTexts& t)
{
    const std::string head = std::string("<") + t.rootTag + " big=\"";
    const std::string tail = std::string("\"><PARAM id=\"") + t.number + "\" value=\"" +
                             juce::String(t.numberMinimum).toStdString() + "\"/></" + t.rootTag + ">";
    auto text = head;
    text.resize((std::size_t) rezazu::xmlinput::maxFileBytes + 1 - tail.size(), 'a');
    return text + tail;
}

/** A state of the plug-in with one element more than a state or preset
    may hold, every one a PARAM child setting the number to its minimum. */
inline std::string moreElementsThanAStateMayHold(const PluginCaseTexts& t)
{
    const std::string param = std::string("<PARAM id=\"") + t.number + "\" value=\"" +
                              juce::String(t.numberMinimum).toStdString() + "\"/>";
    std::string text = std::string("<") + t.rootTag + ">";
    for (int i = 0; i < rezazu::xmlinput::maxElements; ++i)
        text += param;
    return text + "</" + t.rootTag + ">";
}

/** Blobs that must change nothing, each with what is wrong with it, made
    from a good blob of the plug-in. */
inline std::vector<std::pair<std::string, juce::MemoryBlock>> damagedBlobs(const juce::MemoryBlock& good,
                                                                           const PluginCaseTexts& t)
{
    std::vector<std::pair<std::string, juce::MemoryBlock>> cases;
    cases.emplace_back("empty", juce::MemoryBlock());
    cases.emplace_back("truncated header", juce::MemoryBlock(good.getData(), 6));
    cases.emplace_back("truncated text", juce::MemoryBlock(good.getData(), good.getSize() / 2));
    auto corrupt = good;
    static_cast<char*>(corrupt.getData())[1] ^= 0x20;
    cases.emplace_back("other magic", corrupt);
    auto zeroLength = good;
    for (int i = 4; i < 8; ++i)
        static_cast<char*>(zeroLength.getData())[i] = 0;
    cases.emplace_back("text length 0", zeroLength);
    cases.emplace_back("the other plug-in's state",
                       blobOfXml(juce::String("<") + t.otherRootTag + "><PARAM id=\"" + t.number + "\" value=\"" +
                                 juce::String(t.numberMinimum) + "\"/></" + t.otherRootTag + ">"));
    cases.emplace_back("other root", blobOfXml("<SOMETHING helpLanguage=\"3\"/>"));
    cases.emplace_back("not XML", juce::MemoryBlock("VC2!\x08\x00\x00\x00not xml\0", 17));
    cases.emplace_back("text of zeros", juce::MemoryBlock("VC2!\x04\x00\x00\x00\0\0\0\0\0", 13));
    cases.emplace_back("text longer than a state may hold", blobOfText(longerThanAStateMayHold(t)));
    cases.emplace_back("more elements than a state may hold", blobOfText(moreElementsThanAStateMayHold(t)));
    return cases;
}

/** One to eight random edits of a blob: bytes replaced by random ones or by
    characters that matter to the XML and number readers, bits flipped, the
    blob cut short. */
inline void mutateBlob(juce::MemoryBlock& blob, std::mt19937& rng)
{
    auto* bytes = static_cast<unsigned char*>(blob.getData());
    const int edits = 1 + (int) (rng() % 8);
    for (int e = 0; e < edits && blob.getSize() > 0; ++e)
    {
        const auto at = rng() % blob.getSize();
        switch (rng() % 4)
        {
            case 0:
                bytes[at] = (unsigned char) rng();
                break;
            case 1:
                bytes[at] = (unsigned char) "nan<>\"=/ 0x-9e"[rng() % 14];
                break;
            case 2:
                blob.setSize(juce::jmax((size_t) 1, (size_t) at), false);
                bytes = static_cast<unsigned char*>(blob.getData());
                break;
            default:
                bytes[at] ^= (unsigned char) (1u << (rng() % 8));
                break;
        }
    }
}

/** States and presets that the reader accepts although some element has as
    many attributes as it takes (xmlinput::maxAttributes), each with what
    it is; every one sets the number to `value`. Saving adds properties (the
    help state and console to the root, "value" to a PARAM child that has
    none), so a load must keep only what the next save can write back. */
inline std::vector<std::pair<std::string, juce::String>> crowdedStates(const PluginCaseTexts& t, float value)
{
    auto attributes = [](const char* prefix, int count)
    {
        juce::String text;
        for (int i = 0; i < count; ++i)
            text << " " << prefix << i << "=\"" << i << "\"";
        return text;
    };
    const int most = rezazu::xmlinput::maxAttributes;
    const juce::String root = t.rootTag;
    const auto number = "<PARAM id=\"" + juce::String(t.number) + "\" value=\"" + juce::String(value) + "\"/>";
    const auto own = juce::String(" rozuraZursetKind=\"user\" rozuraZursetName=\"Crowded\" followHelp=\"1\"") +
                     " helpLanguage=\"2\" consoleGroup=\"ab12\" modelLinkEnabled=\"1\" modelHold=\"0\"";
    return {
        {"root of unknown attributes only", "<" + root + attributes("x", most) + ">" + number + "</" + root + ">"},
        {"root one short of the limit", "<" + root + attributes("x", most - 1) + ">" + number + "</" + root + ">"},
        {"root of the plug-ins' own and unknown attributes",
         "<" + root + own + attributes("x", most - 7) + ">" + number + "</" + root + ">"},
        {"PARAM child without value", "<" + root + ">" + number + "<PARAM id=\"" + t.momentary + "\"" +
                                          attributes("x", most - 1) + "/></" + root + ">"},
        {"PARAM child with value", "<" + root + "><PARAM id=\"" + t.number + "\" value=\"" + juce::String(value) +
                                       "\"" + attributes("x", most - 2) + "/></" + root + ">"},
        {"nested element",
         "<" + root + ">" + number + "<EXTRA><MORE" + attributes("x", most) + "/></EXTRA></" + root + ">"},
    };
}

/** Saves the processor's state, restores it and saves again: the restore
    is accepted, keeps the number, and both saves hold the same. */
template <typename Processor>
void checkSavedStateRestores(Processor& p, const PluginCaseTexts& t)
{
    const float number = p.parameters.getRawParameterValue(t.number)->load();
    juce::MemoryBlock first, second;
    p.getStateInformation(first);
    p.setStateInformation(first.getData(), (int) first.getSize());
    EXPECT_TRUE(p.getLastStateRestoreError().isEmpty())
        << "the next session's restore refused what was saved: " << p.getLastStateRestoreError();
    EXPECT_NEAR(p.parameters.getRawParameterValue(t.number)->load(), number, 1e-3f);
    p.getStateInformation(second);
    const auto a = rezazu::stateblob::read(first.getData(), (int) first.getSize());
    const auto b = rezazu::stateblob::read(second.getData(), (int) second.getSize());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(a->isEquivalentTo(b.get(), true));
}

/** Restores each crowded state into the processor: it is accepted, sets the
    number, and what the processor then saves restores without a complaint
    and saves the same again. */
template <typename Processor>
void checkCrowdedStatesSurviveTheNextSession(Processor& p, const PluginCaseTexts& t)
{
    for (const auto& [what, text] : crowdedStates(t, t.numberMaximum))
    {
        SCOPED_TRACE(what);
        juce::MemoryBlock blob;
        const auto xml = rezazu::xmlinput::parse(text.toRawUTF8(), text.getNumBytesAsUTF8());
        ASSERT_NE(xml, nullptr) << "the reader takes it";
        rezazu::stateblob::write(*xml, blob);
        p.setStateInformation(blob.getData(), (int) blob.getSize());
        ASSERT_TRUE(p.getLastStateRestoreError().isEmpty()) << p.getLastStateRestoreError();
        EXPECT_NEAR(p.parameters.getRawParameterValue(t.number)->load(), t.numberMaximum, 1e-3f);
        checkSavedStateRestores(p, t);
    }
}

/** Loads each crowded state as a user preset file: the load succeeds, sets
    the number, and the state the processor then saves restores. */
template <typename Processor, typename Manager>
void checkCrowdedPresetsSurviveTheNextSession(Processor& p, Manager& manager, const juce::File& folder,
                                              const PluginCaseTexts& t)
{
    folder.createDirectory();
    int n = 0;
    for (const auto& [what, text] : crowdedStates(t, t.numberMinimum))
    {
        SCOPED_TRACE(what);
        const auto name = "Crowded " + juce::String(++n);
        ASSERT_TRUE(juce::File(folder.getFullPathName() + "/" + name + t.extension).replaceWithText(text));
        const auto result = manager.loadPreset(name);
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_NEAR(p.parameters.getRawParameterValue(t.number)->load(), t.numberMinimum, 1e-3f);
        EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(p.parameters.state, "user", name));
        checkSavedStateRestores(p, t);
        EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(p.parameters.state, "user", name));
    }
}

/** Loads the text of a state or preset into a processor, expecting it to
    be accepted: a state blob restored, or a user preset file written and
    loaded (stateLoader, presetLoader). */
using TextLoader = std::function<void(const std::string& text)>;

template <typename Processor>
TextLoader stateLoader(Processor& p)
{
    return [&p](const std::string& text)
    {
        const auto blob = blobOfText(text);
        p.setStateInformation(blob.getData(), (int) blob.getSize());
        EXPECT_TRUE(p.getLastStateRestoreError().isEmpty()) << p.getLastStateRestoreError();
    };
}

template <typename Manager>
TextLoader presetLoader(Manager& manager, const juce::File& folder, const PluginCaseTexts& t)
{
    return [&manager, folder, extension = juce::String(t.extension), n = 0](const std::string& text) mutable
    {
        const auto name = "Loaded " + juce::String(++n);
        folder.createDirectory();
        ASSERT_TRUE(juce::File(folder.getFullPathName() + "/" + name + extension).replaceWithData(text.data(), text.size()));
        const auto result = manager.loadPreset(name);
        EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
    };
}

/** A text of a parameter's value and what the parameter becomes: its
    default (no number, or one beyond the range of double), or the number
    clamped to its range. */
struct NumberTextCase
{
    std::string text;
    bool becomesDefault;
    double number;
};

/** head, then the given number of zeros, then tail. */
inline std::string withZeros(const char* head, std::size_t zeros, const char* tail)
{
    std::string text = head;
    text.append(zeros, '0');
    return text.append(tail);
}

inline std::vector<NumberTextCase> numberTextCases()
{
    return {
        {"1e11111111111", true, 0},
        {"-1e11111111111", true, 0},
        {"1e99999999999999999999", true, 0},
        {"1e400", true, 0},
        {withZeros("1", 400, ""), true, 0},
        {"1e-11111111111", false, 0.0},
        {withZeros("0.", 400, "1"), false, 0.0},
        {withZeros("1", 400, "e-400"), false, 1.0},
        {"2.5e1", false, 25.0},
        {" 12.5 ", false, 12.5},
        {"+12.5", false, 12.5},
        {"", true, 0},
        {"abc", true, 0},
        {"12abc", true, 0},
        {"0x10", true, 0},
        {"1,5", true, 0},
    };
}

/** Loads a state holding each number text as the value of the plug-in's
    number: the parameter takes the default or the clamped number, the live
    state holds it as a number (the framework never reads the text), and
    what is saved restores. */
template <typename Processor>
void checkNumberTexts(Processor& p, const PluginCaseTexts& t, const TextLoader& load)
{
    auto* parameter = p.parameters.getParameter(t.number);
    ASSERT_NE(parameter, nullptr);
    for (const auto& c : numberTextCases())
    {
        std::string trace = "value \"";
        trace.append(c.text, 0, 30).append("\"");
        SCOPED_TRACE(trace);
        const float expected =
            c.becomesDefault ? t.numberDefault : juce::jlimit(t.numberMinimum, t.numberMaximum, (float) c.number);
        const float other = std::abs(expected - (t.numberMinimum + 1.0f)) > 0.5f ? t.numberMinimum + 1.0f
                                                                                  : t.numberMinimum + 2.0f;
        parameter->setValueNotifyingHost(parameter->convertTo0to1(other));

        load(std::string("<") + t.rootTag + "><PARAM id=\"" + t.number + "\" value=\"" + c.text + "\"/></" +
             t.rootTag + ">");
        EXPECT_NEAR(p.parameters.getRawParameterValue(t.number)->load(), expected, 1e-4f * (1.0f + std::abs(expected)));
        for (const auto& child : p.parameters.state)
        {
            if (child.getProperty("id").toString() == t.number)
            {
                EXPECT_TRUE(child.getProperty("value").isDouble()) << child.getProperty("value").toString();
            }
        }
        checkSavedStateRestores(p, t);
    }
}

/** Loads a state with properties far longer than any the plug-ins write (1
    MiB unknown on the root, 5000 bytes as the preset name and on the PARAM
    child) and one exactly as long as a property may be: the state loads,
    the long ones are gone from the next save, the one at the limit stays. */
template <typename Processor>
void checkLongPropertiesAreNotCarried(Processor& p, const PluginCaseTexts& t, const TextLoader& load)
{
    const std::string huge(1 << 20, 'n'), long5k(5000, 'l');
    const std::string atTheLimit((std::size_t) rezazu::stateblob::maxPropertyBytes, 'k');
    const std::string root = t.rootTag;
    load("<" + root + " notes=\"" + huge + "\" rozuraZursetKind=\"user\" rozuraZursetName=\"" + long5k +
         "\" kept=\"" + atTheLimit + "\"><PARAM id=\"" + t.number + "\" value=\"" +
         juce::String(t.numberMinimum).toStdString() + "\" extra=\"" + long5k + "\"/></" + root + ">");
    EXPECT_NEAR(p.parameters.getRawParameterValue(t.number)->load(), t.numberMinimum, 1e-4f);

    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    EXPECT_LT(blob.getSize(), (std::size_t) 64 * 1024);
    const auto saved = rezazu::stateblob::read(blob.getData(), (int) blob.getSize());
    ASSERT_NE(saved, nullptr);
    EXPECT_FALSE(saved->hasAttribute("notes"));
    EXPECT_LT(saved->getStringAttribute("rozuraZursetName").length(), 5000);
    EXPECT_EQ(saved->getStringAttribute("kept").toStdString(), atTheLimit);
    for (auto* child : saved->getChildIterator())
        EXPECT_FALSE(child->hasAttribute("extra"));
    checkSavedStateRestores(p, t);
}

/** Loads a state whose unknown elements hold characters that escaping
    lengthens six times (3.3 MB of text that would be saved as 20 MB): it
    loads, and the next save is no longer than a state or preset may be,
    holds every parameter with its value and the identity but not what the
    plug-ins do not know, and restores. */
template <typename Processor>
void checkSavesTooLongForTheNextLoad(Processor& p, const PluginCaseTexts& t, const TextLoader& load)
{
    const std::string quotes((std::size_t) rezazu::stateblob::maxPropertyBytes, '"');
    const std::string root = t.rootTag;
    std::string text = "<" + root + " rozuraZursetKind=\"user\" rozuraZursetName=\"Quoted\"><PARAM id=\"" + t.number +
                       "\" value=\"" + juce::String(t.numberMaximum).toStdString() + "\"/>";
    for (int i = 0; i < 800; ++i)
        text += "<QUOTED q='" + quotes + "'/>";
    text += "</" + root + ">";
    load(text);
    EXPECT_NEAR(p.parameters.getRawParameterValue(t.number)->load(), t.numberMaximum, 1e-4f);

    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    ASSERT_GT(blob.getSize(), 9u);
    EXPECT_LE(blob.getSize() - 9, (std::size_t) rezazu::xmlinput::maxFileBytes);
    const auto saved = rezazu::stateblob::read(blob.getData(), (int) blob.getSize());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getStringAttribute("rozuraZursetKind"), "user");
    EXPECT_EQ(saved->getNumChildElements(), p.getParameters().size());
    for (auto* child : saved->getChildIterator())
    {
        EXPECT_EQ(child->getTagName(), "PARAM");
        EXPECT_TRUE(child->hasAttribute("value")) << child->getStringAttribute("id");
    }
    checkSavedStateRestores(p, t);
}

/** A user preset file of the table: written under fileName (nothing is
    written when text is empty; a folder when isFolder), then loaded by
    loadName. */
struct PresetFileCase
{
    std::string what;
    juce::String fileName, text;
    bool isFolder;
    juce::String loadName;
    juce::String message; ///< the failure text; empty: the load succeeds
    float number;         ///< after a successful load
};

inline std::vector<PresetFileCase> presetFileCases(const PluginCaseTexts& t)
{
    const juce::String ext = t.extension, root = t.rootTag;
    auto preset = [&](const juce::String& rootTag, const juce::String& value)
    {
        return "<" + rootTag + "><PARAM id=\"" + t.number + "\" value=\"" + value + "\"/><PARAM id=\"" + t.momentary +
               "\" value=\"1\"/></" + rootTag + ">";
    };
    const float inRange = 0.25f * t.numberMinimum + 0.75f * t.numberMaximum;
    const float other = 0.5f * (t.numberMinimum + t.numberMaximum);
    return {
        {"no file", {}, {}, false, "Missing", t.missing, 0},
        {"a folder of the name", "Folder" + ext, {}, true, "Folder", t.missing, 0},
        {"not XML", "Text" + ext, "this is not xml", false, "Text", t.damaged, 0},
        {"empty file", "Empty" + ext, " ", false, "Empty", t.damaged, 0},
        {"the other plug-in's preset", "Other" + ext, preset(t.otherRootTag, "1"), false, "Other", t.foreign, 0},
        {"root tag in lower case", "Lower" + ext, preset(root.toLowerCase(), "1"), false, "Lower", t.foreign, 0},
        {"foreign XML", "Foreign" + ext, "<preset><PARAM id=\"x\"/></preset>", false, "Foreign", t.foreign, 0},
        {"good, momentary saved on", "Good" + ext, preset(root, juce::String(inRange)), false, "Good", {}, inRange},
        // A listed file whose name is not in sanitised form is the one loaded,
        // also beside the file of its sanitised name.
        {"the sanitised name's file",
         "Vocal-Take" + ext,
         preset(root, juce::String(inRange)),
         false,
         "Vocal-Take",
         {},
         inRange},
        {"listed name not sanitised",
         "Vocal:Take" + ext,
         preset(root, juce::String(other)),
         false,
         "Vocal:Take",
         {},
         other},
        // A leading "~" is an ordinary character of a name inside the folder.
        {"leading tilde", "~" + ext, preset(root, juce::String(other)), false, "~", {}, other},
        {"tilde and a word", "~root" + ext, preset(root, juce::String(inRange)), false, "~root", {}, inRange},
        {"not a number", "NaN" + ext, preset(root, "nan"), false, "NaN", {}, t.numberDefault},
        {"infinite", "Inf" + ext, preset(root, "inf"), false, "Inf", {}, t.numberDefault},
        {"far above the range", "Huge" + ext, preset(root, "1e30"), false, "Huge", {}, t.numberMaximum},
        {"far below the range", "Tiny" + ext, preset(root, "-7e9"), false, "Tiny", {}, t.numberMinimum},
    };
}

/** Runs the preset file table against a processor's preset manager:
    failures keep the live state and give the plug-in's text; loads set the
    number, store the momentary switch as 0 and mark the identity ("user",
    the name as given). */
template <typename Manager>
void runPresetFileCases(juce::AudioProcessorValueTreeState& parameters, Manager& manager, const juce::File& folder,
                        const PluginCaseTexts& t)
{
    folder.createDirectory();
    for (const auto& c : presetFileCases(t))
    {
        SCOPED_TRACE(c.what);
        const juce::File file(folder.getFullPathName() + "/" + c.fileName); // exact name, never a path
        if (c.isFolder)
        {
            ASSERT_TRUE(file.createDirectory().wasOk());
        }
        else if (c.text.isNotEmpty())
        {
            ASSERT_TRUE(file.replaceWithText(c.text));
        }

        const auto before = parameters.state.toXmlString();
        const auto result = manager.loadPreset(c.loadName);
        if (c.message.isNotEmpty())
        {
            EXPECT_EQ(result.getErrorMessage(), c.message);
            EXPECT_EQ(parameters.state.toXmlString(), before);
            continue;
        }
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_NEAR(parameters.getRawParameterValue(t.number)->load(), c.number, 1e-4f * (1.0f + std::abs(c.number)));
        EXPECT_EQ(parameters.getRawParameterValue(t.momentary)->load(), 0.0f);
        EXPECT_TRUE(rezazu::VizeziPresetIdentity::matches(parameters.state, "user", c.loadName));
        for (auto* parameter : parameters.processor.getParameters())
            EXPECT_TRUE(std::isfinite(parameter->getValue()));
    }
}
} // namespace rezazu::test
