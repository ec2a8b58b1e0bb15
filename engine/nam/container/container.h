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

/** The "SlimmableContainer" configuration: its submodels, built from the
    config JSON when it is parsed (on the loading thread, with its prewarm
    default), and the rate. create() hands them to the container, once. */
class ContainerConfig : public ModelConfig
{
public:
    ContainerConfig(const nlohmann::json& config, double sampleRate);
    std::unique_ptr<DSP> create(std::vector<float> weights, double sampleRate) override;

private:
    std::vector<Submodel> submodels;
    double sample_rate;
};

/** Holds several complete mono models of increasing size and runs one of
    them, chosen by a size value.

    Thread contract: process, prewarm, GetPrewarmSamples,
    RestorePrewarmedState, CapturePrewarmedState, BindExternalHistory and
    the prewarmed-state calls read the active index without a lock (process,
    the restore and the binding on the audio thread); the inactive submodels
    are left as they are. Reset and SetSlimmableSize run on the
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

    /** External history: every submodel must take it (else nothing changes
        and the answer is false); only the active one is bound, and a size
        change unbinds it (the new one is reset). The prewarmed state is the
        active submodel's, after a word naming it. */
    bool SetExternalHistory(bool external) override;
    std::size_t GetExternalHistoryFloats() const override;
    void BindExternalHistory(float* storage) noexcept override;
    bool ExportPrewarmedState(PrewarmedState& state) const override;
    bool ImportPrewarmedState(const PrewarmedState& state) override;
    /** Clones every submodel (null when one cannot be cloned); the clone
        runs the same submodel. */
    std::unique_ptr<DSP> Clone() const override;

    void SetSlimmableSize(double size) override;
    std::vector<double> GetSlimmableSizeBreakpoints() const override;

    size_t _get_index_for_slimmable_size(double size) const;

    size_t GetActiveIndex() const { return (size_t) active_index.load(std::memory_order_acquire); }
    size_t GetNumSubmodels() const { return submodels.size(); }
    DSP& GetSubmodel(size_t index) { return *submodels.at(index).model; }

private:
    DSP& active_() { return *submodels[(size_t) active_index.load(std::memory_order_acquire)].model; }

    std::vector<Submodel> submodels;
    std::atomic<std::int64_t> active_index{0};
    std::mutex switch_mutex;
};

/** Parser registered under "SlimmableContainer"; stores config and rate. */
std::unique_ptr<ModelConfig> create_config(const nlohmann::json& config, double sampleRate);

/** Does nothing; calling it keeps the registering unit in the program. */
void rezazu_force_link_registration();
} // namespace nam::container
