/*
 * Provides a tiny model whose behaviour is set from JSON, so host code can be tested without real
 * weights. testModelText writes the file text; a loader that meets the registered architecture
 * name passes the config section to a TestConfig, whose create turns it into a TestModel.
 * Building, resetting, resizing and processing all write to the single log behind testModelLog.
 * Nothing here clears that log, so entries from earlier models stay in it.
 */
#include "TestModels.h"

#include "nam/dsp.h"
#include "nam/model_config.h"
#include "nam/slimmable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace rezazu::test
{
namespace
{
class TestModel : public nam::DSP, public nam::SlimmableModel
{
public:
    TestModel(int outputs, double rate, float g, float o, bool nan, bool throwing)
        : nam::DSP(1, outputs, rate)
        , gain(g)
        , offset(o)
        , nanIdle(nan)
        , throwOnReset(throwing)
    {
        ++testModelLog().builds;
    }

    void process(float** input, float** output, int n) override
    {
        auto& log = testModelLog();
        log.largestBlock = std::max(log.largestBlock, n);
        // Every output repeats the result for input channel 0: with gain 2 and offset 0.5, a
        // sample of 0.25 gives 1.0 on each.
        for (int c = 0; c < out_channels; ++c)
            for (int i = 0; i < n; ++i)
                output[c][i] = nanIdle ? std::numeric_limits<float>::quiet_NaN() : gain * input[0][i] + offset;
    }

    void Reset(double sampleRate, int maxBufferSize) override
    {
        if (throwOnReset)
            throw std::runtime_error("test model refuses to reset");
        // Comes after the throw, so a refused reset leaves no entry. The width is the one in force
        // now, which shows whether SetSlimmableSize came first.
        testModelLog().resets.push_back({sampleRate, maxBufferSize, GetPrewarmOnReset(), width});
        nam::DSP::Reset(sampleRate, maxBufferSize);
    }

    void SetSlimmableSize(double size) override
    {
        width = size;
        testModelLog().widthsSetWithPrewarm.push_back(GetPrewarmOnReset() ? "on" : "off");
    }

    std::vector<double> GetSlimmableSizeBreakpoints() const override { return {0.5}; }

private:
    float gain, offset;
    bool nanIdle, throwOnReset;
    double width = 1.0;
};

class TestConfig : public nam::ModelConfig
{
public:
    explicit TestConfig(const nlohmann::json& c)
        : config(c)
    {
    }

    // Ignores the weights; missing keys fall back to a one-output pass-through.
    std::unique_ptr<nam::DSP> create(std::vector<float>, double sampleRate) override
    {
        return std::make_unique<TestModel>(config.value("outputs", 1), sampleRate, config.value("gain", 1.0f),
                                           config.value("offset", 0.0f), config.value("nan_idle", false),
                                           config.value("throw_on_reset", false));
    }

private:
    nlohmann::json config;
};

// Registers from its constructor, during static initialisation, so no test has to call anything
// first.
const nam::ConfigParserHelper registerTestModel("RezazuTestModel", [](const nlohmann::json& config, double)
                                                { return std::make_unique<TestConfig>(config); });
} // namespace

TestModelLog& testModelLog()
{
    static TestModelLog log;
    return log;
}

std::string testModelText(double sampleRate, float gain, float offset, int outputs, bool nanIdle, bool throwOnReset)
{
    nlohmann::json file;
    file["version"] = "0.7.0";
    file["architecture"] = "RezazuTestModel";
    file["config"] = {{"gain", gain},
                      {"offset", offset},
                      {"outputs", outputs},
                      {"nan_idle", nanIdle},
                      {"throw_on_reset", throwOnReset}};
    file["weights"] = nlohmann::json::array();
    if (sampleRate > 0)
        file["sample_rate"] = sampleRate;
    return file.dump();
}
} // namespace rezazu::test
