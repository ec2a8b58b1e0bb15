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

/** Refuses weights that no model can hold (a record assembled by hand
    reaches the build without GetWeights). */
void requireHoldableWeights(const std::vector<float>& weights)
{
    for (const float w : weights)
    {
        if (!std::isfinite(w))
            throw std::runtime_error("Corrupted model file has a weight that is not a finite 32-bit number.");
        if (std::abs(w) > largestWeight)
            throw std::runtime_error(absurdWeightMessage);
    }
}

/** Builds a model from the parts of a file; the configuration and metadata
    are read where they lie (no copy of the configuration, which for a
    container holds every submodel with its weights). */
std::unique_ptr<DSP> build(const std::string& version, const std::string& architecture, const nlohmann::json& config,
                           const nlohmann::json& metadataJson, std::vector<float> weights, double expectedRate)
{
    verify_config_version(version);
    requireHoldableWeights(weights);

    ModelMetadata metadata;
    metadata.version = version;
    metadata.expected_sample_rate = expectedRate;
    if (metadataJson.is_object())
    {
        metadata.loudness = optionalNumber(metadataJson, "loudness");
        metadata.input_level = optionalNumber(metadataJson, "input_level_dbu");
        metadata.output_level = optionalNumber(metadataJson, "output_level_dbu");
    }

    auto parsed = parse_model_config_json(architecture, config, expectedRate);
    return create_dsp(std::move(parsed), std::move(weights), metadata);
}

/** Runs a build with the options' prewarm default for the models it makes;
    the model itself gets the thread's previous default back. */
template <typename Build>
std::unique_ptr<DSP> withOptions(const DspLoadOptions& options, Build&& buildModel)
{
    if (!options.prewarm_on_reset.has_value())
        return buildModel();

    const bool previous = GetPrewarmOnResetDefault();
    ScopedPrewarmOnResetDefault scope(*options.prewarm_on_reset);
    auto model = buildModel();
    if (model != nullptr)
        model->SetPrewarmOnReset(previous);
    return model;
}
} // namespace

std::vector<float> GetWeights(const nlohmann::json& file)
{
    requireObject(file);
    const auto it = file.find("weights");
    if (it == file.end())
        throw std::runtime_error("Corrupted model file is missing weights.");

    // A value outside the float range would turn into an infinity and every
    // output sample into NaN; one far beyond what a model can hold does the
    // same a few layers later. Both are refused here.
    constexpr double largest = std::numeric_limits<float>::max();
    std::vector<float> weights;
    weights.reserve(it->is_array() ? it->size() : 0);
    for (const auto& value : it->get_ref<const nlohmann::json::array_t&>())
    {
        const double d = value.get<double>();
        if (!std::isfinite(d) || std::abs(d) > largest)
            throw std::runtime_error("Corrupted model file has a weight that is not a finite 32-bit number.");
        if (std::abs(d) > largestWeight)
            throw std::runtime_error(absurdWeightMessage);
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

namespace
{
/** The parts of a model file, read and checked in the loader's order; the
    configuration and metadata stay where they are in the document. */
struct FileParts
{
    std::string version;
    std::string architecture;
    const nlohmann::json* config = nullptr;
    const nlohmann::json* metadata = nullptr; // null when absent
    std::vector<float> weights;
    double expectedRate = -1.0;
};

FileParts readParts(const nlohmann::json& file)
{
    FileParts parts;
    requireObject(file);
    requireKey(file, "version");
    parts.version = file.at("version").get<std::string>();
    verify_config_version(parts.version);
    requireKey(file, "architecture");
    requireKey(file, "config");
    parts.config = &file.at("config");
    parts.weights = GetWeights(file);
    parts.architecture = file.at("architecture").get<std::string>();
    if (const auto it = file.find("metadata"); it != file.end())
        parts.metadata = &*it;
    parts.expectedRate = get_sample_rate_from_nam_file(file);
    return parts;
}
} // namespace

void populate_dsp_data(const nlohmann::json& file, dspData& data)
{
    FileParts parts = readParts(file);
    data.version = parts.version;
    data.architecture = parts.architecture;
    data.config = *parts.config;
    data.metadata = parts.metadata != nullptr ? *parts.metadata : nlohmann::json();
    data.weights = std::move(parts.weights);
    data.expected_sample_rate = parts.expectedRate;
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
    FileParts parts = readParts(file);
    static const nlohmann::json none;
    return withOptions(options,
                       [&]
                       {
                           return build(parts.version, parts.architecture, *parts.config,
                                        parts.metadata != nullptr ? *parts.metadata : none, std::move(parts.weights),
                                        parts.expectedRate);
                       });
}

std::unique_ptr<DSP> get_dsp(const nlohmann::json& file, dspData& data, DspLoadOptions options)
{
    populate_dsp_data(file, data);
    // The caller keeps the record; only the weights are copied for the model.
    return withOptions(options,
                       [&]
                       {
                           return build(data.version, data.architecture, data.config, data.metadata, data.weights,
                                        data.expected_sample_rate);
                       });
}

std::unique_ptr<DSP> get_dsp(dspData& data, DspLoadOptions options)
{
    return withOptions(options,
                       [&]
                       {
                           return build(data.version, data.architecture, data.config, data.metadata,
                                        std::move(data.weights), data.expected_sample_rate);
                       });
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
