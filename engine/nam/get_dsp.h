#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"
#include "nam/model_config.h"
#include "nam/version.h"

namespace nam
{
/** What a model file holds, extracted from its JSON document. */
struct dspData
{
    std::string version;
    std::string architecture;
    nlohmann::json config;
    nlohmann::json metadata;
    std::vector<float> weights;
    double expected_sample_rate = -1.0;
};

/** What the loader applies to a freshly built model. */
struct ModelMetadata
{
    std::string version;
    double expected_sample_rate = -1.0;
    std::optional<double> loudness;
    std::optional<double> input_level;
    std::optional<double> output_level;
};

/** Options of one load. prewarm_on_reset, when set, is the thread's
    prewarm default while the model and its nested models are built. */
struct DspLoadOptions
{
    std::optional<bool> prewarm_on_reset;
};

/** The largest weight magnitude a model file may hold: 2^20. The weights of
    a trained network stay within a few hundred (the embedded files' largest
    is below 300). One weight of magnitude w in an otherwise sound model puts
    up to about w on its output at full scale, and the processors square the
    output for their meters and level match, which a float holds only up to
    2^64: with this bound even three such weights in a row stay within it,
    while a weight like 1e38 turns the output into infinities. A larger
    weight is damage, not training. */
inline constexpr double largestWeight = 1048576.0;

/** "weights" as 32-bit floats. Throws when the key is missing, a value is
    not a finite 32-bit number ("Corrupted model file has a weight that is
    not a finite 32-bit number.") or a value lies beyond largestWeight
    (absurdWeightMessage). */
std::vector<float> GetWeights(const nlohmann::json& file);

/** The error for a weight beyond largestWeight. */
inline constexpr const char* absurdWeightMessage = "Corrupted model file has a weight beyond what a model can hold.";

/** "sample_rate", or -1 when absent. */
double get_sample_rate_from_nam_file(const nlohmann::json& file);

/** Checks the version, then fills the record from the document. */
void populate_dsp_data(const nlohmann::json& file, dspData& data);

/** Model loaders. Each returns a new model owned by the caller, or throws
    (std::runtime_error, std::invalid_argument, std::out_of_range, or the JSON
    library's own errors) and leaves nothing behind.

    Thread contract: any thread; loads on different threads are independent. */
std::unique_ptr<DSP> get_dsp(const std::filesystem::path& path, DspLoadOptions options = {});
std::unique_ptr<DSP> get_dsp(const std::filesystem::path& path, dspData& data, DspLoadOptions options = {});
std::unique_ptr<DSP> get_dsp(const nlohmann::json& file, DspLoadOptions options = {});
std::unique_ptr<DSP> get_dsp(const nlohmann::json& file, dspData& data, DspLoadOptions options = {});
/** Builds from a record; its weights are moved out. */
std::unique_ptr<DSP> get_dsp(dspData& data, DspLoadOptions options = {});

std::unique_ptr<DSP> create_dsp(std::unique_ptr<ModelConfig> config, std::vector<float> weights,
                                const ModelMetadata& metadata);
} // namespace nam
