/*
 * Finds an embedded impulse response by its exact, case-sensitive file name and returns a view of
 * its bytes.
 */
#include "ImpulseResources.h"

#include <ImpulseBinaryData.h>

#include <cstring>

namespace rezazu::impulse
{
Resource find(const char* fileName) noexcept
{
    // strcmp() on a null pointer is undefined, so a null name is answered with the empty resource.
    if (fileName == nullptr)
        return {};

    for (int i = 0; i < rezazu_impulse_data::namedResourceListSize; ++i)
    {
        const char* original = rezazu_impulse_data::originalFilenames[i];
        if (original != nullptr && std::strcmp(original, fileName) == 0)
        {
            int size = 0;
            const char* data = rezazu_impulse_data::getNamedResource(rezazu_impulse_data::namedResourceList[i], size);
            if (data != nullptr && size > 0)
                return {data, (std::size_t) size};
        }
    }
    return {};
}
} // namespace rezazu::impulse
