#pragma once

#include <cstddef>

namespace rezazu::utf8
{
/** Length in bytes of the longest prefix of text[0, length) that is valid,
    complete UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF
    and no NUL. Reads nothing outside the range.

    Text from outside the process (a shared region's name field, a state blob,
    a preset file) is checked with this before the framework decodes it: the
    framework's decoder trusts a lead byte's length and steps past the end of a
    truncated character.

    Pure, callable from any thread. */
std::size_t validPrefix(const char* text, std::size_t length) noexcept;

/** True when the whole of text[0, length) is valid UTF-8 without a NUL. */
inline bool isValid(const char* text, std::size_t length) noexcept
{
    return validPrefix(text, length) == length;
}
} // namespace rezazu::utf8
