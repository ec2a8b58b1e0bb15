/*
 * Looks up embedded font files by file name in the generated resource tables and returns views of
 * their bytes without copying.
 */
#include "FontResources.h"

#include <RezazuFontData.h>

namespace rezazu::resources
{
std::span<const char> findFont(std::string_view fileName) noexcept
{
    for (int i = 0; i < rezazu_fonts_data::namedResourceListSize; ++i)
    {
        const char* original = rezazu_fonts_data::originalFilenames[i];
        if (original == nullptr || fileName != original)
            continue;

        int size = 0;
        // getNamedResource() expects the resource name, not the file name; the two arrays run in
        // parallel, so the matching index gives it.
        const char* data = rezazu_fonts_data::getNamedResource(rezazu_fonts_data::namedResourceList[i], size);
        if (data != nullptr && size > 0)
            return {data, (std::size_t) size};
    }
    return {};
}

std::vector<std::string_view> fontNames()
{
    // The views point into the generated table, so no name is copied.
    std::vector<std::string_view> names;
    for (int i = 0; i < rezazu_fonts_data::namedResourceListSize; ++i)
        if (rezazu_fonts_data::originalFilenames[i] != nullptr)
            names.emplace_back(rezazu_fonts_data::originalFilenames[i]);
    return names;
}
} // namespace rezazu::resources
