#pragma once

#include <memory>

#include <nlohmann/json.hpp>

#include "nam/model_config.h"

namespace nam::wavenet
{
/** Parser of the "WaveNet" architecture: chooses the slimmable WaveNet, the
    fast A2 model or the general WaveNet for a file's "config" object. */
std::unique_ptr<ModelConfig> create_config(const nlohmann::json& config, double sampleRate);

/** Does nothing; calling it keeps the registering unit in the program. */
void rezazu_force_link_registration();
} // namespace nam::wavenet
