#pragma once

#include <cstddef>

namespace juce
{
class String;
}

namespace rezazu::console
{
/** Display names in the discovery table.

    A name field is a fixed array of bytes in a region that every instance of
    the user maps, so whatever it holds may have been written by a process that
    died half-way, by an older build or by anything else with write access. A
    name is therefore only read up to the field's size, and only its longest
    valid UTF-8 prefix (rezazu::utf8::validPrefix) is used; a name is written as at most size - 1 bytes of
    text plus a NUL, cut on a character boundary, with the rest of the field
    zeroed.

    Pure functions, callable from any thread (the field itself is guarded by
    the discovery table's lock).
*/
namespace name_field
{
/** Writes text (length bytes) into field[0, fieldSize): at most fieldSize - 1
    bytes, never a split or invalid character, NUL-terminated and zero-filled. */
void write(char* field, std::size_t fieldSize, const char* text, std::size_t length) noexcept;

/** Writes a juce::String's UTF-8 form, as write() above. */
void write(char* field, std::size_t fieldSize, const juce::String& name) noexcept;

/** The text of a field: up to its first NUL (never past fieldSize bytes),
    then only the valid UTF-8 prefix of that. Returns the number of bytes. */
std::size_t readLength(const char* field, std::size_t fieldSize) noexcept;

/** The field's text as a juce::String (see readLength). */
juce::String read(const char* field, std::size_t fieldSize);
} // namespace name_field
} // namespace rezazu::console
