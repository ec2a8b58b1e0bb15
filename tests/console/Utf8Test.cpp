// The one UTF-8 check that text from outside the process passes before the
// framework decodes it.

#include "console/Utf8.h"

#include <gtest/gtest.h>

#include <string>

TEST(Utf8, ValidPrefixStopsAtTheFirstBadOrTruncatedCharacter)
{
    const struct
    {
        const char* label;
        std::string text;
        std::size_t expected;
    } cases[] = {
        {"ASCII", "abc", 3},
        {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x9b", 9},
        {"lead byte at the end", "ab\xc3", 2},
        {"three-byte lead with one continuation at the end", "a\xee\x80", 1},
        {"0xff", "ab\xff", 2},
        {"stray continuation", "a\x80z", 1},
        {"overlong slash", "a\xc0\xafz", 1},
        {"surrogate", "a\xed\xa0\x80z", 1},
        {"above U+10FFFF", "a\xf4\x90\x80\x80z", 1},
        {"NUL", std::string("a\0b", 3), 1},
        {"lead byte followed by a quote", "a\xc3\"", 1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(rezazu::utf8::validPrefix(c.text.data(), c.text.size()), c.expected) << c.label;
        EXPECT_EQ(rezazu::utf8::isValid(c.text.data(), c.text.size()), c.expected == c.text.size()) << c.label;
    }
    // Only the given range is read: a valid character cut by the length is
    // not completed from the bytes after it.
    const std::string euro = "x\xe2\x82\xac";
    EXPECT_EQ(rezazu::utf8::validPrefix(euro.data(), 3), 1u);
    EXPECT_EQ(rezazu::utf8::validPrefix(nullptr, 0), 0u);
}
