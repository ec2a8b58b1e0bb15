#pragma once

#include <array>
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

/** The two model files of a PRE character: HIGH (96 kHz) and NORMAL (48 kHz). */
struct CharacterModelFiles
{
    std::string_view high;
    std::string_view normal;
};

/** The PRE's eight characters' model files, in "model" choice order ("12",
    "TR", "GR", "P1", "73", "25", "RED", "4K"). */
const std::array<CharacterModelFiles, 8>& preCharacterModelFiles() noexcept;
} // namespace rezazu::resources
