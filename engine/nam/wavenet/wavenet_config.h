#pragma once

#include "nam/dsp.h"
#include "nam/model_config.h"
#include "params.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace nam::wavenet
{
/** A parsed general WaveNet configuration. It builds one model: create() moves
    the head parameters and the condition model into it.

    Thread contract: made and used on the loading thread only.
*/
class WaveNetConfig : public nam::ModelConfig
{
public:
    std::unique_ptr<nam::DSP> create(std::vector<float> weights, double sampleRate) override;

    int in_channels = 1;
    std::vector<LayerArrayParams> layer_array_params;
    float head_scale = 1.0f;
    bool with_head = false;
    std::optional<HeadParams> head_params;
    std::unique_ptr<nam::DSP> condition_dsp;
};

/** Reads a WaveNet "config" object. Throws std::runtime_error / std::invalid_argument
    with fixed texts, or the JSON library's own errors for wrong types and missing keys. */
WaveNetConfig parse_config_json(const nlohmann::json& config, double sampleRate);

/** Reads one layer array object (index i is used in messages). */
LayerArrayParams parse_layer_array_json(const nlohmann::json& layer, int i);
} // namespace nam::wavenet
