/*
 * Gives access to the embedded neural model files, by file name or as the HIGH and NORMAL pair of
 * each PRE character. A name taken from the pair table is meant to be passed to findModel(), which
 * returns the bytes without copying them.
 */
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
            // A matching name without data ends the search here with an empty span; later entries
            // are not tried.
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

const std::array<CharacterModelFiles, 8>& preCharacterModelFiles() noexcept
{
    // The index is the "model" choice: 4 stands for "73" and gives the Neve1073 pair. Reordering
    // rows would load another character's model without any error.
    static constexpr std::array<CharacterModelFiles, 8> files{{
        {"RozuraZurApi512Atomic96A2.nam", "Api512Normal48.nam"},
        {"RozuraZurTransformerAtomic96A2.nam", "TransformerNormal48.nam"},
        {"RozuraZurGreatRiverAtomic96A2.nam", "GreatRiverNormal48.nam"},
        {"RozuraZurADesignsP1Atomic96A2.nam", "ADesignsP1Normal48.nam"},
        {"RozuraZurNeve1073Atomic96A2.nam", "Neve1073Normal48.nam"},
        {"RozuraZurElectrodyne2501Atomic96A2.nam", "Electrodyne2501Normal48.nam"},
        {"RozuraZurFocusriteRed1Atomic96A2.nam", "FocusriteRed1Normal48.nam"},
        {"RozuraZurSsl4000Atomic96A2.nam", "Ssl4000Normal48.nam"},
    }};
    return files;
}
} // namespace rezazu::resources
