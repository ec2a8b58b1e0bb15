#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"
#include "nam/model_config.h"
#include "nam/slimmable.h"

namespace nam::container
{
/** One model of a container with the exclusive upper bound of the sizes it
    serves. */
struct Submodel
{
    double max_value = 1.0;
    std::unique_ptr<DSP> model;
};

/** The "SlimmableContainer" configuration: the config JSON and the rate. */
class ContainerConfig : public ModelConfig
{
public:
    ContainerConfig(nlohmann::json config, double sampleRate);
    std::unique_ptr<DSP> create(std::vector<float> weights, double sampleRate) override;

private:
    nlohmann::json config;
    double sample_rate;
};

/** Holds several complete mono models of increasing size and runs one of
    them, chosen by a size value.

    Thread contract: process, prewarm, GetPrewarmSamples,
    RestorePrewarmedState and CapturePrewarmedState read the active index
    without a lock (process and the restore on the audio thread); the
    inactive submodels are left as they are. Reset and SetSlimmableSize run on the
    preparing thread and hold the switch mutex; a new index is published only
    after its submodel has been reset.
*/
class ContainerModel : public DSP, public SlimmableModel
{
public:
    ContainerModel(std::vector<Submodel> submodels, double expected_sample_rate);
    ~ContainerModel() override;

    void prewarm() override;
    void process(float** input, float** output, int num_frames) override;
    int GetPrewarmSamples() override;
    void Reset(double sampleRate, int maxBufferSize) override;
    void SetPrewarmOnReset(bool flag) override;
    void RestorePrewarmedState() noexcept override;
    void CapturePrewarmedState() override;

    void SetSlimmableSize(double size) override;
    std::vector<double> GetSlimmableSizeBreakpoints() const override;

    size_t _get_index_for_slimmable_size(double size) const;

    size_t GetActiveIndex() const { return (size_t) active_index.load(std::memory_order_acquire); }
    size_t GetNumSubmodels() const { return submodels.size(); }
    DSP& GetSubmodel(size_t index) { return *submodels.at(index).model; }

private:
    DSP& active_() { return *submodels[(size_t) active_index.load(std::memory_order_acquire)].model; }

    std::vector<Submodel> submodels;
    std::atomic<std::int64_t> active_index {0};
    std::mutex switch_mutex;
};

/** Parser registered under "SlimmableContainer"; stores config and rate. */
std::unique_ptr<ModelConfig> create_config(const nlohmann::json& config, double sampleRate);

/** Does nothing; calling it keeps the registering unit in the program. */
void rezazu_force_link_registration();
} // namespace nam::container
