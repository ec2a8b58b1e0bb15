#include "console/Utf8.h"

#include <cstdint>

namespace rezazu::utf8
{
namespace
{
/** Length of the valid UTF-8 sequence starting at text[0] (at most `left`
    bytes available), or 0 when it is invalid, incomplete or a NUL. */
std::size_t sequenceLength(const unsigned char* text, std::size_t left) noexcept
{
    const unsigned char lead = text[0];
    if (lead == 0)
        return 0;
    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t minimum = 0;
    if ((lead & 0xe0) == 0xc0)
    {
        length = 2;
        code = lead & 0x1fu;
        minimum = 0x80;
    }
    else if ((lead & 0xf0) == 0xe0)
    {
        length = 3;
        code = lead & 0x0fu;
        minimum = 0x800;
    }
    else if ((lead & 0xf8) == 0xf0)
    {
        length = 4;
        code = lead & 0x07u;
        minimum = 0x10000;
    }
    else
    {
        return 0; // stray continuation byte or 0xf8..0xff
    }

    if (length > left)
        return 0;

    for (std::size_t i = 1; i < length; ++i)
    {
        if ((text[i] & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (text[i] & 0x3fu);
    }

    if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}
} // namespace

std::size_t validPrefix(const char* text, std::size_t length) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t position = 0;
    while (position < length)
    {
        const auto step = sequenceLength(bytes + position, length - position);
        if (step == 0)
            break;
        position += step;
    }
    return position;
}
} // namespace rezazu::utf8
