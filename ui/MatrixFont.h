#pragma once

#include <array>
#include <cstdint>

namespace rezazu
{
/** The 5 x 7 dot-matrix font of the console matrix label and the PRE's
    character display: characters "-" (45) to "Z" (90), each seven 5-bit row
    masks, top row first, bit 0x10 the leftmost column. Every glyph is 5 dots
    wide; callers leave one dot between characters. */
using MatrixGlyph = std::array<std::uint8_t, 7>;

inline constexpr char matrixFirstChar = '-';
inline constexpr char matrixLastChar = 'Z';
inline constexpr int matrixGlyphWidth = 5;
inline constexpr int matrixGlyphHeight = 7;

/** The table itself, indexed by character code minus 45. The full stop and
    the codes 59 to 64 are blank. */
extern const std::array<MatrixGlyph, matrixLastChar - matrixFirstChar + 1> matrixFont;

/** The glyph of a character; blank for every character outside "-" to "Z". */
const MatrixGlyph& matrixGlyph(char c) noexcept;

/** Whether the dot in a row (0 top) and column (0 left) of a glyph is lit. */
constexpr bool matrixDot(const MatrixGlyph& glyph, int row, int column) noexcept
{
    return row >= 0 && row < matrixGlyphHeight && column >= 0 && column < matrixGlyphWidth &&
           (glyph[(std::size_t) row] & (0x10 >> column)) != 0;
}
} // namespace rezazu
