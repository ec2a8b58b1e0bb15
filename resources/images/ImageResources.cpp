/*
 * Finds embedded artwork by resource name or file name and hands its bytes to the JUCE image cache
 * for decoding.
 */
#include "ImageResources.h"

#include "RezazuImages.h"

namespace rezazu::resources
{
juce::Image findImage(std::string_view name)
{
    for (int i = 0; i < rezazu_images::namedResourceListSize; ++i)
    {
        const char* resource = rezazu_images::namedResourceList[i];
        const char* original = rezazu_images::originalFilenames[i];
        // An entry is skipped when neither name matches; the null test keeps a string_view from
        // being built on a missing file name.
        if (name != std::string_view(resource) && (original == nullptr || name != std::string_view(original)))
            continue;
        int size = 0;
        const char* data = rezazu_images::getNamedResource(resource, size);
        // The first match decides: an entry without data ends the search with a null image.
        if (data == nullptr || size <= 0)
            return {};
        return juce::ImageCache::getFromMemory(data, size);
    }
    return {};
}

std::vector<std::string_view> imageNames()
{
    std::vector<std::string_view> names;
    for (int i = 0; i < rezazu_images::namedResourceListSize; ++i)
        names.emplace_back(rezazu_images::namedResourceList[i]);
    return names;
}
} // namespace rezazu::resources
