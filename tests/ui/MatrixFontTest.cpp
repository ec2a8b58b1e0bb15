/*
 * Tests the dot-matrix font by drawing glyphs as text and by comparing their row bytes. picture()
 * turns a character into seven lines of '#' and '.', so a failed comparison shows the shape
 * itself. The remaining tests cover blank characters, a sample of raw rows and reads outside the
 * grid.
 */
#include <ui/MatrixFont.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string picture(char c)
{
    // Each row ends in a newline, the last one too, so expected pictures need all seven.
    std::string rows;
    const auto& glyph = rezazu::matrixGlyph(c);
    for (int row = 0; row < rezazu::matrixGlyphHeight; ++row)
    {
        for (int column = 0; column < rezazu::matrixGlyphWidth; ++column)
            rows += rezazu::matrixDot(glyph, row, column) ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

// Column 0 is bit 0x10 and column 4 is bit 0x01. The last row of '/' is therefore 0x10, drawn
// "#....".
TEST(MatrixFont, GlyphsReadLeftColumnFromBit0x10)
{
    EXPECT_EQ(picture('7'), "#####\n"
                            "....#\n"
                            "...#.\n"
                            "..#..\n"
                            ".#...\n"
                            ".#...\n"
                            ".#...\n");
    EXPECT_EQ(picture('/'), "....#\n"
                            "...#.\n"
                            "...#.\n"
                            "..#..\n"
                            ".#...\n"
                            ".#...\n"
                            "#....\n");
    EXPECT_EQ(picture('-'), ".....\n"
                            ".....\n"
                            ".....\n"
                            "#####\n"
                            ".....\n"
                            ".....\n"
                            ".....\n");
}

TEST(MatrixFont, BlankCharacters)
{
    const std::string blank = ".....\n.....\n.....\n.....\n.....\n.....\n.....\n";
    // Lower-case letters are blank as well, so text has to be upper-cased before it is drawn. The
    // code is printed as a number because '\0' would not be readable.
    for (const char c : {'.', ';', '<', '=', '>', '?', '@', ' ', ',', 'a', 'z', '[', '\0', '~'})
        EXPECT_EQ(picture(c), blank) << int(c);
}

TEST(MatrixFont, EveryLetterAndDigitHasDots)
{
    for (char c = '0'; c <= '9'; ++c)
        EXPECT_NE(picture(c).find('#'), std::string::npos) << c;
    for (char c = 'A'; c <= 'Z'; ++c)
        EXPECT_NE(picture(c).find('#'), std::string::npos) << c;
}

TEST(MatrixFont, TableSpotChecks)
{
    struct Case
    {
        char c;
        rezazu::MatrixGlyph rows;
    };
    // Rows run from top to bottom: the fourth row of 'G', 0x17, is binary 10111 and draws "#.###".
    const Case cases[] = {
        {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
        {':', {0x00, 0x04, 0x04, 0x00, 0x04, 0x04, 0x00}}, {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
        {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11}},
        {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rezazu::matrixGlyph(c.c), c.rows) << c.c;
}

TEST(MatrixFont, DotsOutsideTheGlyphAreOff)
{
    const auto& glyph = rezazu::matrixGlyph('H');
    // Row 7 and column 5 are the first positions past the 7 by 5 grid.
    EXPECT_FALSE(rezazu::matrixDot(glyph, -1, 0));
    EXPECT_FALSE(rezazu::matrixDot(glyph, 7, 0));
    EXPECT_FALSE(rezazu::matrixDot(glyph, 0, 5));
    EXPECT_FALSE(rezazu::matrixDot(glyph, 0, -1));
    // A lit corner shows that the false results above do not come from a blank glyph.
    EXPECT_TRUE(rezazu::matrixDot(glyph, 0, 0));
}
} // namespace
