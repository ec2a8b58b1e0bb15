#include "ModelResources.h"

#include <cstring>

#include "RezazuModelData.h"

namespace rezazu::resources
{
std::span<const char> findModel(std::string_view fileName) noexcept
{
    for (int i = 0; i < rezazu_model_data::namedResourceListSize; ++i)
    {
        const char* original = rezazu_model_data::originalFilenames[i];
        if (original != nullptr && fileName == std::string_view(original))
        {
            int size = 0;
            const char* data = rezazu_model_data::getNamedResource(rezazu_model_data::namedResourceList[i], size);
            if (data == nullptr || size <= 0)
                return {};
            return {data, (size_t) size};
        }
    }
    return {};
}

std::vector<std::string_view> modelNames()
{
    std::vector<std::string_view> names;
    for (int i = 0; i < rezazu_model_data::namedResourceListSize; ++i)
        names.emplace_back(rezazu_model_data::originalFilenames[i]);
    return names;
}
} // namespace rezazu::resources
