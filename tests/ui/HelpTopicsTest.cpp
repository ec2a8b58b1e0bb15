/*
 * Checks the help topic table as data and through its lookup functions, without opening a window.
 * One group of tests walks the texts for completeness, encoding and the spelling rules of each
 * language. A second pins which row a control's upper-case key finds and which wording comes back
 * for a language and plug-in. Failure messages and expected results count rows from 1, while
 * help::topics is indexed from 0, so inserting or moving a row shifts the numbers expected here.
 */
#include <ui/help/HelpTopics.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace
{
using namespace rezazu;

// The order must match the language index of help::Texts. There is no range check, so callers stay
// within 0 to 3.
const char* languageName(int language)
{
    static const char* names[] = {"EN", "DE", "FR", "ES"};
    return names[language];
}

/** Every text set of the table: each row's texts, the BUS texts of ALIVE,
    the two notes and the three tour buttons. */
std::vector<std::pair<std::string, const help::Texts*>> allTexts()
{
    // The pairs hold pointers into the help tables, not copies, so a test sees the very pointers
    // stored there, null entries included.
    std::vector<std::pair<std::string, const help::Texts*>> all;
    for (size_t i = 0; i < help::topics.size(); ++i)
    {
        all.emplace_back("row " + std::to_string(i + 1), &help::topics[i].text);
        // A null first entry marks a row without BUS wording. Such rows contribute one set instead
        // of two.
        if (help::topics[i].busText[0] != nullptr)
            all.emplace_back("row " + std::to_string(i + 1) + " (BUS)", &help::topics[i].busText);
    }
    all.emplace_back("meter note", &help::meterNote);
    all.emplace_back("drag note", &help::dragNote);
    all.emplace_back("BACK", &help::backText);
    all.emplace_back("NEXT", &help::nextText);
    all.emplace_back("CLOSE", &help::closeText);
    return all;
}

TEST(HelpTopics, EveryTextExistsInFourLanguagesAsValidUtf8)
{
    for (const auto& [what, texts] : allTexts())
        for (int language = 0; language < 4; ++language)
        {
            const char* text = (*texts)[(size_t) language];
            // This has to be an ASSERT: it leaves the test on a null entry, which strlen below
            // could not take.
            ASSERT_NE(text, nullptr) << what << " " << languageName(language);
            EXPECT_GT(std::strlen(text), 0u) << what << " " << languageName(language);
            EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(text, (int) std::strlen(text)))
                << what << " " << languageName(language);
            EXPECT_FALSE(juce::String::fromUTF8(text).contains("'"))
                << what << " " << languageName(language) << ": use the typographic apostrophe";
        }
}

TEST(HelpTopics, OnlyTheAliveRowHasBusTextsAndOnlyCircuitPrefixesTheButtonText)
{
    for (size_t i = 0; i < help::topics.size(); ++i)
    {
        const auto& topic = help::topics[i];
        // Comparing two booleans checks both directions: ALIVE must have BUS texts, and a row with
        // any other first key must not.
        EXPECT_EQ(topic.busText[0] != nullptr, std::string(topic.keys[0]) == "ALIVE") << "row " << i + 1;
        EXPECT_EQ(topic.prefixButtonText, std::string(topic.keys[0]) == "CIRCUIT") << "row " << i + 1;
        for (const char* key : topic.keys)
        {
            // A row may leave key slots null, and those are skipped.
            if (key != nullptr)
            {
                // The lookup is case-sensitive and gets upper-case keys, so a lower-case letter in
                // a key word would keep it from matching.
                EXPECT_EQ(juce::String(key), juce::String(key).toUpperCase()) << "row " << i + 1;
            }
        }
    }
}

TEST(HelpTopics, TranslationsKeepControlNamesInEnglishCapitals)
{
    // Every upper-case word of the English text (APPLY, MODEL, LINK, INIT,
    // OUTPUT, PREs, ...) appears unchanged in each translation.
    const std::regex capitals("[A-Z]{2,}");
    for (size_t i = 0; i < help::topics.size(); ++i)
        for (const auto* texts : {&help::topics[i].text, &help::topics[i].busText})
        {
            // Building a std::string from a null pointer is undefined, so rows without BUS wording
            // stop here.
            if ((*texts)[0] == nullptr)
                continue;
            // The regex iterator keeps iterators into this string, so it must be a named object
            // that outlives the loop.
            const std::string english = (*texts)[0];
            // Only runs of two or more capitals count: "PREs" yields "PRE", and a single capital
            // starting a sentence is ignored. The search is for a substring, so the word may stand
            // inside a longer one.
            for (auto it = std::sregex_iterator(english.begin(), english.end(), capitals); it != std::sregex_iterator();
                 ++it)
                for (int language = 1; language < 4; ++language)
                    EXPECT_NE(std::string((*texts)[(size_t) language]).find(it->str()), std::string::npos)
                        << "row " << i + 1 << " " << languageName(language) << " lacks " << it->str();
        }
}

TEST(HelpTopics, FrenchPutsABlankBeforeColonAndSemicolon)
{
    for (const auto& [what, texts] : allTexts())
    {
        // Decoding first makes the index count characters rather than UTF-8 bytes, so i - 1 below
        // is the whole preceding character.
        const auto french = juce::String::fromUTF8((*texts)[2]);
        for (int i = 0; i < french.length(); ++i)
        {
            if (french[i] == ':' || french[i] == ';')
            {
                // Only an ordinary space passes, not a no-break space, and a text that starts with
                // the mark fails.
                EXPECT_TRUE(i > 0 && french[i - 1] == ' ') << what << ": " << french;
            }
        }
    }
}

TEST(HelpTopics, KeyWordsMatchInTableOrder)
{
    // Several keys contain more than one key word, so the expected rows pin the table order.
    // "HEADER MIX LINK " also contains MIX, and must stop at row 13 before reaching row 26. A
    // trailing blank means the control has no title, a leading one that it has no name.
    struct Case
    {
        const char* key; // upper-case "name title"
        int row;         // 1-based, 0 for none
    };
    const Case cases[] = {
        {"PRE DRIVE PRE DRIVE", 16}, // not DRIVE (17)
        {"BUS DRIVE ", 17},
        {"BUS ALIVE BUS ALIVE", 2}, // not ALIVE (3)
        {"PRE ALIVE PRE ALIVE", 1},
        {"HEADER ALIVE ", 3},
        {"PRESET ", 32}, // not RESET (33)
        {"HEADER PRESET ", 32},
        {"RESET ", 33},
        {" RESET PEAK AND LOUDNESS METERS", 33}, // not METER (34)
        {"LEVEL MATCH ", 4},
        {"GAIN MATCH ", 4},
        {"CONNECT PRES ", 12},
        {"CONSOLE GROUP CONSOLE GROUP", 12},
        {"CONSOLE A/B ", 5},
        {"HEADER MIX LINK ", 13}, // not MIX (26)
        {"MIX ", 26},
        {"INPUT ", 17},
        {"OUTPUT ", 18},
        {"GLUE ", 14},
        {"CONSOLE LOAD ", 15},
        {"CIRCUIT ", 21},
        {"LOW CUT FREQUENCY ", 25},
        {"SLOPE ", 25},
        {" REALTIME NORMAL", 27},
        {" BOUNCE HIGH", 27},
        {" BREATHE SOFT", 28},
        {"COLOUR SET COLOUR SET", 29},
        {"HELP LANGUAGE HELP LANGUAGE", 30}, // not HELP (35)
        {" WINDOW SIZE S: 1056 X 510", 31},
        {"HEADER HELP ", 35},
        {" SHORT INTRODUCTION", 36},
        {"HEADER OPTIONS ", 37},
        {"CLOSE CLOSE", 38},
        {"PRODUCT INFORMATION ", 39},
        {"SWEET AMOUNT SWEET AMOUNT", 24},
        {"METER VIEW ", 34},
        {"WIDGET ", 0},
        {"", 0},
        {"input ", 0}, // the test is case-sensitive: callers upper-case the key
    };
    // findTopic gives a 0-based index, and adding 1 turns its "not found" result of -1 into row 0.
    for (const auto& c : cases)
        EXPECT_EQ(help::findTopic(c.key) + 1, c.row) << "key \"" << c.key << "\"";
}

TEST(HelpTopics, TextsFollowLanguageAndPlugIn)
{
    // Index 16 is row 17, which has no BUS wording, so the plug-in flag makes no difference to its
    // text.
    const auto& input = help::topics[16];
    EXPECT_EQ(help::topicText(input, 3, true),
              juce::String::fromUTF8("Nivel hacia el circuito: más nivel aumenta color y saturación."));
    EXPECT_EQ(help::topicText(input, 1, false),
              juce::String::fromUTF8("Ansteuerung der Schaltung: mehr Pegel erzeugt stärkere Färbung und Sättigung."));
    EXPECT_EQ(help::topicText(input, 7, true), help::topicText(input, 3, true)) << "languages clamp to 0..3";
    EXPECT_EQ(help::topicText(input, -1, true), help::topicText(input, 0, true));

    // Index 2 is row 3, ALIVE, where the flag does choose: true gives the common text, false the
    // BUS text.
    const auto& alive = help::topics[2];
    EXPECT_TRUE(help::topicText(alive, 0, true).startsWith("Add subtle supply response"));
    EXPECT_TRUE(help::topicText(alive, 0, false).startsWith("Adds movement to GLUE"));
    EXPECT_TRUE(help::topicText(alive, 2, false).startsWith("Anime GLUE"));

    EXPECT_EQ(help::inLanguage(help::nextText, 3), "SIGUIENTE");
    EXPECT_EQ(help::inLanguage(help::backText, 1), juce::String::fromUTF8("ZURÜCK"));
}
} // namespace
