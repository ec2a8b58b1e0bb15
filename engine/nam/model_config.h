#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"

namespace nam
{
/** A parsed architecture configuration; create() builds the model from the
    file's flat weight list. */
class ModelConfig
{
public:
    virtual ~ModelConfig() = default;
    virtual std::unique_ptr<DSP> create(std::vector<float> weights, double sampleRate) = 0;
};

using ConfigParser = std::function<std::unique_ptr<ModelConfig>(const nlohmann::json& config, double sampleRate)>;

/** Process-wide map from architecture name to configuration parser.

    Thread contract: filled only during static initialisation (through
    ConfigParserHelper), read without a lock afterwards.
*/
class ConfigParserRegistry
{
public:
    static ConfigParserRegistry& instance();

    /** Throws std::runtime_error when the name is taken. */
    void registerParser(const std::string& name, ConfigParser parser);

    /** Throws std::runtime_error for an unregistered name. */
    std::unique_ptr<ModelConfig> parse(const std::string& name, const nlohmann::json& config, double sampleRate) const;

    bool has(const std::string& name) const { return parsers.count(name) != 0; }

private:
    ConfigParserRegistry() = default;
    std::unordered_map<std::string, ConfigParser> parsers;
};

/** Registers a parser on construction; one static instance per architecture. */
struct ConfigParserHelper
{
    ConfigParserHelper(const std::string& name, ConfigParser parser);
};

std::unique_ptr<ModelConfig> parse_model_config_json(const std::string& architecture, const nlohmann::json& config,
                                                     double sampleRate);
} // namespace nam
