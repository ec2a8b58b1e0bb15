// Display names in the discovery table: written cut on a character boundary,
// read bounded and validated, whatever another process left in the field.

#include "console/NameField.h"
#include "console/Utf8.h"

#include <cstring>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <string>

namespace
{
using namespace rezazu::console;

// A written name leaves room for a NUL, so it has at most 159 bytes; a reader accepts all 160.
constexpr std::size_t fieldSize = 160;

// A field with eight guard bytes behind it. The 0x5a filling makes both kinds of error visible: a
// byte the writer failed to clear and a byte written past the end.
struct Field
{
    char bytes[fieldSize + 8];

    Field() { std::memset(bytes, 0x5a, sizeof(bytes)); }

    std::string text() const { return std::string(bytes, name_field::readLength(bytes, fieldSize)); }
};

std::string repeat(const std::string& unit, std::size_t times)
{
    std::string s;
    for (std::size_t i = 0; i < times; ++i)
        s += unit;
    return s;
}

// An input and the length of the prefix that must survive; the test derives the expected text from
// the input itself.
struct TruncationCase
{
    const char* label;
    std::string input;
    std::size_t expectedBytes;
};

TEST(NameField, WritesAtMost159BytesOnACharacterBoundary)
{
    const std::string euro = "\xe2\x82\xac";     // 3 bytes
    const std::string clef = "\xf0\x9d\x84\x9e"; // 4 bytes
    const std::string eAcute = "\xc3\xa9";       // 2 bytes

    // A character is kept only if it ends within the first 159 bytes. After 158 letters a 2-byte
    // character would end at 160, so it is dropped whole and 158 bytes remain; after 157 it ends
    // at 159 and stays. Fifty 4-byte characters keep 39 of them, 156 bytes, as the fortieth would
    // end at 160.
    const TruncationCase cases[] = {
        {"empty", "", 0},
        {"159 ASCII bytes fit", std::string(159, 'a'), 159},
        {"160 ASCII bytes lose one", std::string(160, 'a'), 159},
        {"200 ASCII bytes", std::string(200, 'a'), 159},
        {"2-byte character straddling the cut", std::string(158, 'a') + eAcute, 158},
        {"2-byte character ending at the cut", std::string(157, 'a') + eAcute + "z", 159},
        {"3-byte character straddling the cut", std::string(157, 'a') + euro, 157},
        {"3-byte character one byte before the cut", std::string(158, 'a') + euro, 158},
        {"4-byte character straddling the cut", std::string(156, 'a') + clef + "z", 156},
        {"4-byte character ending at the cut", std::string(155, 'a') + clef + "z", 159},
        {"200 bytes of 4-byte characters", repeat(clef, 50), 156},
        {"200 bytes of 2-byte characters", repeat(eAcute, 100), 158},
        {"201 bytes of 3-byte characters", repeat(euro, 67), 159},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        Field field;
        name_field::write(field.bytes, fieldSize, c.input.data(), c.input.size());

        const auto written = std::strlen(field.bytes);
        EXPECT_EQ(written, c.expectedBytes);
        EXPECT_EQ(std::string(field.bytes, written), c.input.substr(0, c.expectedBytes));
        EXPECT_EQ(rezazu::utf8::validPrefix(field.bytes, written), written) << "a character was split";
        // Starts at the terminating NUL and runs to the end of the field, so remains of an
        // earlier, longer name would be found too. ASSERT stops at the first such byte instead of
        // reporting each one.
        for (std::size_t i = written; i < fieldSize; ++i)
            ASSERT_EQ(field.bytes[i], 0) << "byte " << i << " of the field is not cleared";
        EXPECT_EQ(static_cast<unsigned char>(field.bytes[fieldSize]), 0x5a) << "wrote past the field";
    }
}

TEST(NameField, JuceStringNamesKeepTheirCharacters)
{
    Field field;
    const auto name = juce::String::fromUTF8("Kick \xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb8");
    name_field::write(field.bytes, fieldSize, name);
    EXPECT_EQ(name_field::read(field.bytes, fieldSize), name);
}

struct ReadCase
{
    const char* label;
    std::string bytes;  // field content before the rest is filled
    bool fillRestWithX; // no NUL inside the field
    std::string expected;
};

TEST(NameField, ReadingTakesOnlyTheValidBoundedPrefix)
{
    // Some literals are split because a hex escape takes in every hex digit that follows: written
    // in one piece, the letters after \x80 or the 1 after \xac would become part of the escape.
    const ReadCase cases[] = {
        {"plain", "Mix Bus", false, "Mix Bus"},
        {"no NUL in the whole field", "", true, std::string(160, 'x')},
        {"stray continuation byte",
         "ab\x80"
         "cd",
         false, "ab"},
        {"overlong slash", "ab\xc0\xaf", false, "ab"},
        {"surrogate half", "ab\xed\xa0\x80", false, "ab"},
        {"above U+10FFFF", "ab\xf4\x90\x80\x80", false, "ab"},
        {"byte 0xff", "ab\xff", false, "ab"},
        {"truncated sequence before NUL", "ab\xe2\x82", false, "ab"},
        {"valid multi-byte",
         "\xe2\x82\xac"
         "1",
         false,
         "\xe2\x82\xac"
         "1"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        Field field;
        // Replaces the 0x5a filling with zeros, so that the text ends right after the copied bytes
        // unless the case fills the rest with x.
        std::memset(field.bytes, 0, sizeof(field.bytes));
        if (c.fillRestWithX)
            std::memset(field.bytes, 'x', sizeof(field.bytes)); // beyond the field too
        std::memcpy(field.bytes, c.bytes.data(), c.bytes.size());

        // The guard bytes hold x as well, so a reader that ran past its bound would return more
        // than 160 characters.
        if (c.fillRestWithX)
        {
            // The bound is the field: 160 bytes of text, of which the reader
            // keeps them all (no NUL needed) but never looks further.
            EXPECT_EQ(name_field::readLength(field.bytes, fieldSize), fieldSize);
            EXPECT_EQ(name_field::read(field.bytes, fieldSize).toStdString(), c.expected);
            continue;
        }
        EXPECT_EQ(field.text(), c.expected);
        EXPECT_EQ(name_field::read(field.bytes, fieldSize).toStdString(), c.expected);
    }
}
} // namespace
