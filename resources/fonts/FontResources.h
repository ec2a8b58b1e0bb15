#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace rezazu::resources
{
/** The embedded font file with this file name (for example
    "RobotoCondensed-Bold.ttf"): its bytes, or an empty span when there is
    none. The data live for the whole program; any thread may call this. */
std::span<const char> findFont(std::string_view fileName) noexcept;

/** The file names of all embedded font files. */
std::vector<std::string_view> fontNames();
} // namespace rezazu::resources
