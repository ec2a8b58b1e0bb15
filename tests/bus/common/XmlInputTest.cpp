// The one reader of outside XML: what it lets through to the framework's
// parser, what it refuses and why, and that it never reads past its input.

#include "bus/common/XmlInput.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

namespace
{
using rezazu::xmlinput::check;

std::string nested(int depth)
{
    std::string open, close;
    for (int i = 0; i < depth; ++i)
    {
        open += "<a>";
        close += "</a>";
    }
    return open + close;
}

/** The root and count - 1 empty elements in it: count elements in all. */
std::string manyElements(int count)
{
    std::string s = "<R>";
    for (int i = 1; i < count; ++i)
        s += "<e/>";
    return s + "</R>";
}

std::string manyAttributes(int count)
{
    std::string s = "<R";
    for (int i = 0; i < count; ++i)
    {
        // Appended piece by piece: GCC 12 with the sanitizers takes
        // " a" + std::to_string(i) for an overflow (-Warray-bounds).
        s += " a";
        s += std::to_string(i);
        s += "=\"1\"";
    }
    return s + "/>";
}

/** Copies text to the very end of a readable page that is followed by one
    that may not be read, with no 0 byte after it, and runs check there. */
class GuardedText
{
public:
    GuardedText()
    {
        page = (std::size_t)::sysconf(_SC_PAGESIZE);
        base =
            static_cast<char*>(::mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ::mprotect(base + 2 * page, page, PROT_NONE);
    }
    ~GuardedText() { ::munmap(base, 3 * page); }

    const char* check(const std::string& text)
    {
        EXPECT_LE(text.size(), 2 * page);
        char* at = base + 2 * page - text.size();
        std::memcpy(at, text.data(), text.size());
        return rezazu::xmlinput::check(at, text.size());
    }

private:
    std::size_t page = 0;
    char* base = nullptr;
};
} // namespace

TEST(XmlInput, DocumentsTheWriterMakesPassAndParse)
{
    const std::string accepted[] = {
        "<DUZAVUREV/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <DUZAVUREV a=\"1\"><PARAM id=\"drive\" "
        "value=\"10.5\"/></DUZAVUREV>",
        "\xef\xbb\xbf<R/>",
        "<!-- before --><?pi before?>\n<R\tb = 'x'\r\n c=\"&lt;&AMP;&#65;&#x1F3B9;&#1;\">t&amp;t<![CDATA[<?x?>&]]><!-- "
        "<?x?> --></R >"
        "\n<!-- after --><?pi after?>\n",
        "<R a=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x9b\">\xc3\xa9</R>",
        "<a:b.c-d_e/>",
        nested(rezazu::xmlinput::maxDepth),
        manyAttributes(rezazu::xmlinput::maxAttributes),
        manyElements(rezazu::xmlinput::maxElements),
    };
    GuardedText guarded;
    for (const auto& text : accepted)
    {
        EXPECT_EQ(check(text.data(), text.size()), nullptr) << text;
        EXPECT_EQ(guarded.check(text), nullptr) << text;
        EXPECT_NE(rezazu::xmlinput::parse(text.data(), text.size()), nullptr) << text;
    }

    auto xml = rezazu::xmlinput::parse(accepted[3].data(), accepted[3].size());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("c"),
              juce::String::fromUTF8("<&A\xf0\x9f\x8e\xb9") + juce::String::charToString(1));
}

TEST(XmlInput, WhatTheFrameworkWritesAlwaysPasses)
{
    // Values with every kind of character the writer escapes: controls, quotes,
    // markup characters and code points of one to four UTF-8 bytes.
    std::mt19937 random(7);
    const juce::juce_wchar pool[] = {1,   9,   10,  13,  31,   '"',    '\'',   '&',    '<',
                                     '>', ']', 'a', ' ', 0xe9, 0x20ac, 0xfffd, 0x1f3b9};
    for (int round = 0; round < 200; ++round)
    {
        juce::ValueTree tree("DUZAVUREV");
        for (int child = 0; child < 4; ++child)
        {
            juce::String value;
            for (int i = 0; i < (int) (random() % 12); ++i)
                value += juce::String::charToString(pool[random() % std::size(pool)]);
            juce::ValueTree param("PARAM");
            param.setProperty("id", "p" + juce::String(child), nullptr);
            param.setProperty("value", value, nullptr);
            tree.appendChild(param, nullptr);
            tree.setProperty("name" + juce::String(child), value, nullptr);
        }
        for (const bool singleLine : {true, false})
        {
            auto format = juce::XmlElement::TextFormat();
            if (singleLine)
                format = format.singleLine();
            const auto text = tree.createXml()->toString(format).toStdString();
            ASSERT_EQ(check(text.data(), text.size()), nullptr) << text;
            auto back = rezazu::xmlinput::parse(text.data(), text.size());
            ASSERT_NE(back, nullptr);
            EXPECT_TRUE(juce::ValueTree::fromXml(*back).isEquivalentTo(tree)) << text;
        }
    }
}

TEST(XmlInput, HostileDocumentsAreRefusedWithTheirReason)
{
    const struct
    {
        std::string text;
        const char* reason;
    } refused[] = {
        // The framework's parser loops for ever on these.
        {"<DUZAVUREV><?x?>a</DUZAVUREV>", "processing instruction inside an element"},
        {"<R><PARAM/><?x?> a</R>", "processing instruction inside an element"},
        // ... and reads past the end of its copy on these.
        {"<DUZAVUREV a=\"\xee", "not valid UTF-8"},
        {"<DUZAVUREV>\xff", "not valid UTF-8"},
        {"<DUZAVUREV a=\"\xc3", "not valid UTF-8"},
        {"<R>\xc3</R>", "not valid UTF-8"},
        {std::string("<R a=\"\0\"/>", 10), "not valid UTF-8"},
        // Saved and restored values would differ.
        {"<R><PARAM id=\"drive\" value=\"10\" value=\"80\"/></R>", "names one attribute twice"},
        // Binary values: the value tree would allocate what the text names.
        {"<R><PARAM id=\"drive\" value=\"10\" base64:value=\"1.AA\"/></R>", "binary data"},
        {"<R base64:x=\"2000000000.A\"/>", "binary data"},
        {"<R base64:x=\"-1.A\"/>", "binary data"},
        // Entities: no declarations, no undefined names, only real characters.
        {"<!DOCTYPE R [<!ENTITY a \"&a;\">]><R>&a;</R>", "document type declaration"},
        {"<R>&a;</R>", "entity that is not defined"},
        {"<R a=\"&amp\"/>", "entity that is not defined"},
        {"<R>&#0;</R>", "character that does not exist"},
        {"<R>&#xD800;</R>", "character that does not exist"},
        {"<R>&#x110000;</R>", "character that does not exist"},
        {"<R>&#x;</R>", "malformed character reference"},
        {"<R>&#x000000041;</R>", "malformed character reference"},
        {"<R>&#0000000000065;</R>", "malformed character reference"},
        {"<R>&#12a;</R>", "malformed character reference"},
        {"<R>&#65</R>", "malformed character reference"},
        // Bounds on the parser's recursion and on the value tree's lists.
        {nested(rezazu::xmlinput::maxDepth + 1), "nest too deeply"},
        {manyAttributes(rezazu::xmlinput::maxAttributes + 1), "too many attributes"},
        // And on the time and memory a load takes.
        {manyElements(rezazu::xmlinput::maxElements + 1), "too many elements"},
        // Plain damage.
        {"", "empty"},
        {"   ", "no root element"},
        {"text", "text before the root element"},
        {"<R/>junk", "content after the root element"},
        {"<R/><R/>", "content after the root element"},
        {"<R>", "not closed"},
        {"<R></S>", "does not match"},
        {"<R a=\"1\"", "malformed"},
        {"<R a=\"1\"b=\"2\"/>", "malformed"},
        {"<R a=1/>", "not quoted"},
        {"<R a/>", "no value"},
        {"<R a=\"<\"/>", "holds '<'"},
        {"<1R/>", "no name"},
        {"< R/>", "no name"},
        {"<R><!-- x</R>", "comment is not closed"},
        {"<R><![CDATA[x</R>", "CDATA section is not closed"},
        {"<R><!ELEMENT x></R>", "declaration inside an element"},
        {"<?xml version=\"1.0\"", "declaration is not closed"},
    };
    GuardedText guarded;
    for (const auto& c : refused)
    {
        const char* reason = check(c.text.data(), c.text.size());
        ASSERT_NE(reason, nullptr) << c.text;
        EXPECT_NE(std::strstr(reason, c.reason), nullptr) << c.text << ": " << reason;
        EXPECT_NE(guarded.check(c.text), nullptr) << c.text;

        juce::String whyNot;
        EXPECT_EQ(rezazu::xmlinput::parse(c.text.data(), c.text.size(), &whyNot), nullptr) << c.text;
        EXPECT_EQ(whyNot, juce::String(reason));
    }
}

TEST(XmlInput, FilesThatAreNotPlainPresetsAreNotRead)
{
    const auto folder = juce::File::createTempFile("xmlinput");
    ASSERT_TRUE(folder.createDirectory());
    const auto cleanUp = [&] { folder.deleteRecursively(); };

    juce::String whyNot;
    const auto plain = folder.getChildFile("plain.xml");
    const std::string bytes = "\xef\xbb\xbf<R a=\"1\"/>\n"; // with a byte-order mark
    ASSERT_TRUE(plain.replaceWithData(bytes.data(), bytes.size()));
    auto xml = rezazu::xmlinput::parseFile(plain, &whyNot);
    ASSERT_NE(xml, nullptr) << whyNot;
    EXPECT_EQ(xml->getStringAttribute("a"), "1");

    // A FIFO would block the reader until something writes to it.
    const auto fifo = folder.getChildFile("fifo.xml");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ(rezazu::xmlinput::parseFile(fifo, &whyNot), nullptr);
    EXPECT_EQ(whyNot, "it is not a regular file");

    EXPECT_EQ(rezazu::xmlinput::parseFile(folder, &whyNot), nullptr);
    EXPECT_EQ(rezazu::xmlinput::parseFile(folder.getChildFile("missing.xml"), &whyNot), nullptr);
    EXPECT_EQ(whyNot, "it is not a regular file");

    const auto huge = folder.getChildFile("huge.xml");
    ASSERT_TRUE(huge.create());
    ASSERT_EQ(::truncate(huge.getFullPathName().toRawUTF8(), rezazu::xmlinput::maxFileBytes + 1), 0);
    EXPECT_EQ(rezazu::xmlinput::parseFile(huge, &whyNot), nullptr);
    EXPECT_EQ(whyNot, "it is larger than a preset can be");

    const auto hang = folder.getChildFile("hang.xml");
    ASSERT_TRUE(hang.replaceWithText("<DUZAVUREV><?x?>a</DUZAVUREV>"));
    EXPECT_EQ(rezazu::xmlinput::parseFile(hang, &whyNot), nullptr);
    cleanUp();
}
