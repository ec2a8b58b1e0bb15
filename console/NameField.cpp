/*
 * Moves names between fixed byte fields and strings, trimming to valid UTF-8 in both directions so
 * that a damaged field still yields usable text.
 */
#include "console/NameField.h"

#include "console/Utf8.h"

#include <cstring>
#include <juce_core/juce_core.h>

namespace rezazu::console::name_field
{
void write(char* field, std::size_t fieldSize, const char* text, std::size_t length) noexcept
{
    if (fieldSize == 0)
        return;
    const auto room = fieldSize - 1;
    // With fieldSize 8, room is 7: if the cut at 7 bytes would split a two-byte character, used is
    // 6 and the memset zeroes the last two bytes.
    const auto used = utf8::validPrefix(text, length < room ? length : room);
    std::memcpy(field, text, used);
    std::memset(field + used, 0, fieldSize - used);
}

void write(char* field, std::size_t fieldSize, const juce::String& name) noexcept
{
    const auto utf8 = name.toUTF8();
    write(field, fieldSize, utf8.getAddress(), std::strlen(utf8.getAddress()));
}

std::size_t readLength(const char* field, std::size_t fieldSize) noexcept
{
    const auto* end = static_cast<const char*>(std::memchr(field, 0, fieldSize));
    const auto length = end != nullptr ? static_cast<std::size_t>(end - field) : fieldSize;
    return utf8::validPrefix(field, length);
}

juce::String read(const char* field, std::size_t fieldSize)
{
    // Copy first: the bytes are shared with other processes.
    char copy[256];
    // A field longer than 256 bytes is read only up to its first 256.
    const auto size = fieldSize < sizeof(copy) ? fieldSize : sizeof(copy);
    std::memcpy(copy, field, size);
    const auto length = readLength(copy, size);
    return juce::String::fromUTF8(copy, static_cast<int>(length));
}
} // namespace rezazu::console::name_field
