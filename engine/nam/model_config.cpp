/*
 * Selects a configuration parser by architecture name: helpers add parsers to one shared registry,
 * and parse_model_config_json looks them up there and returns what the parser builds.
 */
#include "nam/model_config.h"

#include <stdexcept>

namespace nam
{
ConfigParserRegistry& ConfigParserRegistry::instance()
{
    // Constructed on the first call, so static helpers in other source files can register in
    // whatever order they are initialised.
    static ConfigParserRegistry registry;
    return registry;
}

void ConfigParserRegistry::registerParser(const std::string& name, ConfigParser parser)
{
    // emplace would silently keep the earlier parser for a repeated name, so the duplicate is
    // reported first.
    if (parsers.count(name) != 0)
        throw std::runtime_error("Config parser already registered for: " + name);
    parsers.emplace(name, std::move(parser));
}

std::unique_ptr<ModelConfig> ConfigParserRegistry::parse(const std::string& name, const nlohmann::json& config,
                                                         double sampleRate) const
{
    const auto it = parsers.find(name);
    if (it == parsers.end())
        throw std::runtime_error("No config parser registered for architecture: " + name);
    return it->second(config, sampleRate);
}

ConfigParserHelper::ConfigParserHelper(const std::string& name, ConfigParser parser)
{
    ConfigParserRegistry::instance().registerParser(name, std::move(parser));
}

std::unique_ptr<ModelConfig> parse_model_config_json(const std::string& architecture, const nlohmann::json& config,
                                                     double sampleRate)
{
    return ConfigParserRegistry::instance().parse(architecture, config, sampleRate);
}
} // namespace nam
