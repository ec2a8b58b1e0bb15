#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace rezazu::resources
{
/** The embedded neural model file with this file name (for example
    "Api512Normal48.nam"): its bytes, or an empty span when there is none.
    The data live for the whole program; any thread may call this. */
std::span<const char> findModel(std::string_view fileName) noexcept;

/** The file names of all embedded model files. */
std::vector<std::string_view> modelNames();
} // namespace rezazu::resources
