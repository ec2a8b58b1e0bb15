#include "nam/get_dsp.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace nam
{
namespace
{
void requireKey(const nlohmann::json& file, const char* key)
{
    if (!file.contains(key))
        throw std::runtime_error(std::string("Corrupted model file is missing ") + key + ".");
}

void requireObject(const nlohmann::json& file)
{
    if (!file.is_object())
        throw std::runtime_error("Corrupted model file: the document is not a JSON object.");
}

std::optional<double> optionalNumber(const nlohmann::json& metadata, const char* key)
{
    const auto it = metadata.find(key);
    if (it == metadata.end() || it->is_null())
        return std::nullopt;
    return it->get<double>();
}

std::unique_ptr<DSP> get_dsp_with_current_prewarm_default(dspData& data)
{
    verify_config_version(data.version);

    ModelMetadata metadata;
    metadata.version = data.version;
    metadata.expected_sample_rate = data.expected_sample_rate;
    if (data.metadata.is_object())
    {
        metadata.loudness = optionalNumber(data.metadata, "loudness");
        metadata.input_level = optionalNumber(data.metadata, "input_level_dbu");
        metadata.output_level = optionalNumber(data.metadata, "output_level_dbu");
    }

    auto config = parse_model_config_json(data.architecture, data.config, data.expected_sample_rate);
    return create_dsp(std::move(config), std::move(data.weights), metadata);
}
} // namespace

std::vector<float> GetWeights(const nlohmann::json& file)
{
    requireObject(file);
    const auto it = file.find("weights");
    if (it == file.end())
        throw std::runtime_error("Corrupted model file is missing weights.");

    // A value outside the float range would turn into an infinity and every
    // output sample into NaN, so it is refused here.
    constexpr double largest = std::numeric_limits<float>::max();
    std::vector<float> weights;
    weights.reserve(it->is_array() ? it->size() : 0);
    for (const auto& value : it->get_ref<const nlohmann::json::array_t&>())
    {
        const double d = value.get<double>();
        if (!std::isfinite(d) || std::abs(d) > largest)
            throw std::runtime_error("Corrupted model file has a weight that is not a finite 32-bit number.");
        weights.push_back((float) d);
    }
    return weights;
}

double get_sample_rate_from_nam_file(const nlohmann::json& file)
{
    const auto it = file.find("sample_rate");
    if (it == file.end())
        return -1.0;
    return it->get<double>();
}

void populate_dsp_data(const nlohmann::json& file, dspData& data)
{
    requireObject(file);
    requireKey(file, "version");
    const std::string version = file.at("version").get<std::string>();
    verify_config_version(version);

    requireKey(file, "architecture");
    requireKey(file, "config");
    nlohmann::json config = file.at("config");
    std::vector<float> weights = GetWeights(file);

    data.version = version;
    data.architecture = file.at("architecture").get<std::string>();
    data.config = std::move(config);
    data.metadata = file.contains("metadata") ? file.at("metadata") : nlohmann::json();
    data.weights = std::move(weights);
    data.expected_sample_rate = get_sample_rate_from_nam_file(file);
}

std::unique_ptr<DSP> get_dsp(const std::filesystem::path& path, DspLoadOptions options)
{
    dspData data;
    return get_dsp(path, data, options);
}

std::unique_ptr<DSP> get_dsp(const std::filesystem::path& path, dspData& data, DspLoadOptions options)
{
    if (!std::filesystem::exists(path))
        throw std::runtime_error("Config file doesn't exist!\n");
    std::ifstream stream(path);
    const nlohmann::json file = nlohmann::json::parse(stream);
    return get_dsp(file, data, options);
}

std::unique_ptr<DSP> get_dsp(const nlohmann::json& file, DspLoadOptions options)
{
    dspData data;
    return get_dsp(file, data, options);
}

std::unique_ptr<DSP> get_dsp(const nlohmann::json& file, dspData& data, DspLoadOptions options)
{
    populate_dsp_data(file, data);
    dspData copy = data;
    return get_dsp(copy, options);
}

std::unique_ptr<DSP> get_dsp(dspData& data, DspLoadOptions options)
{
    if (!options.prewarm_on_reset.has_value())
        return get_dsp_with_current_prewarm_default(data);

    const bool previous = GetPrewarmOnResetDefault();
    ScopedPrewarmOnResetDefault scope(*options.prewarm_on_reset);
    auto model = get_dsp_with_current_prewarm_default(data);
    if (model != nullptr)
        model->SetPrewarmOnReset(previous);
    return model;
}

std::unique_ptr<DSP> create_dsp(std::unique_ptr<ModelConfig> config, std::vector<float> weights,
                                const ModelMetadata& metadata)
{
    if (config == nullptr)
        throw std::runtime_error("Model configuration could not be parsed.");
    auto model = config->create(std::move(weights), metadata.expected_sample_rate);
    if (model == nullptr)
        throw std::runtime_error("Model configuration built no model.");
    if (metadata.loudness.has_value())
        model->SetLoudness(*metadata.loudness);
    if (metadata.input_level.has_value())
        model->SetInputLevel(*metadata.input_level);
    if (metadata.output_level.has_value())
        model->SetOutputLevel(*metadata.output_level);
    return model;
}
} // namespace nam
