#include "nam/wavenet/entry.h"

#include <stdexcept>
#include <string>

#include "nam/wavenet/a2_fast/a2_shape.h"

namespace nam::wavenet
{
namespace
{
const ConfigParserHelper _register_WaveNet("WaveNet", create_config);

// The slimmable WaveNet and the general WaveNet are wired in here as their
// builders arrive; until then those shapes are refused with a clear message.
std::unique_ptr<ModelConfig> create_slimmable_config(const nlohmann::json&, double)
{
    throw std::runtime_error("WaveNet: slimmable WaveNet models are not supported in this build");
}

std::unique_ptr<ModelConfig> create_general_config(const nlohmann::json&, double)
{
    throw std::runtime_error("WaveNet: only the A2 shape is supported in this build");
}
} // namespace

void rezazu_force_link_registration() {}

std::unique_ptr<ModelConfig> create_config(const nlohmann::json& config, double sampleRate)
{
    // 1. A layer array with a slimmable method goes to the slimmable WaveNet.
    const auto layers = config.find("layers");
    if (layers != config.end() && layers->is_array())
    {
        for (const auto& layerArray : *layers)
        {
            if (!layerArray.is_object())
                continue;
            const auto slimmable = layerArray.find("slimmable");
            if (slimmable == layerArray.end() || !slimmable->is_object())
                continue;
            const std::string method = slimmable->value("method", std::string());
            if (method.empty())
                continue;
            if (method == "slice_channels_uniform")
                return create_slimmable_config(config, sampleRate);
            throw std::runtime_error("SlimmableWavenet: unsupported slimmable method '" + method + "'");
        }
    }

    // 2. The A2 shape runs on the fast fixed-shape model.
    int channels = 0;
    if (a2_fast::is_a2_shape(config, &channels))
        return a2_fast::create_a2_fast_config(config, sampleRate);

    // 3. Everything else is a general WaveNet.
    return create_general_config(config, sampleRate);
}
} // namespace nam::wavenet
