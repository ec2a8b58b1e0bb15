#pragma once

#include "nam/dsp.h"
#include "nam/model_config.h"
#include "nam/slimmable.h"
#include "nam/wavenet/params.h"
#include "nam/wavenet/wavenet_model.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace nam::slimmable_wavenet
{
/** A WaveNet that can run narrower than it was trained ("slice_channels_uniform"):
    each layer array keeps a leading part of its channels, and the matching
    general WaveNet is built from the cut weights.

    Threads and ownership:
    - process() and RestorePrewarmedState() run on the audio thread; the
      restore reaches the running network only (a network still pending has
      processed nothing since its prewarm). Everything else (construction,
      SetSlimmableSize, Reset, prewarm, SetPrewarmOnReset, destruction) on the
      preparing thread, and Reset/prewarm/SetPrewarmOnReset never while process runs.
    - SetSlimmableSize builds, resets and prewarms the new network on the
      preparing thread and publishes it in the pending slot (an atomic raw
      pointer, owned by whoever holds it).
    - process() takes a pending network over at the start of a block and hands
      the network it retires back through a small set of retired slots; the
      preparing thread frees retired networks on its next call. The audio thread
      therefore never frees, allocates or locks. It only takes a pending network
      while a retired slot is free, so nothing can overflow.
*/
class SlimmableWavenet : public nam::DSP, public nam::SlimmableModel
{
public:
    /** A network built off the audio thread, with its channel count per layer array. */
    struct StagedSlimModel
    {
        std::unique_ptr<nam::DSP> model;
        std::vector<int> channels;
    };

    SlimmableWavenet(std::vector<wavenet::LayerArrayParams> layer_array_params,
                     std::vector<std::vector<int>> per_array_allowed_channels, int in_channels, float head_scale,
                     bool with_head, nlohmann::json condition_dsp, std::vector<float> weights,
                     double expected_sample_rate);
    ~SlimmableWavenet() override;

    void prewarm() override;
    void process(float** input, float** output, int num_frames) override;
    int GetPrewarmSamples() override { return 0; }
    void Reset(double sampleRate, int maxBufferSize) override;
    void SetPrewarmOnReset(bool flag) override;
    void RestorePrewarmedState() noexcept override;
    void CapturePrewarmedState() override;

    void SetSlimmableSize(double size) override;
    std::vector<double> GetSlimmableSizeBreakpoints() const override;

    /** Channels per layer array that a size selects. */
    std::vector<int> _get_channels_for_slimmable_size(double size) const;
    /** Builds the general network for a channel list (full or cut). */
    std::unique_ptr<wavenet::WaveNet> _create_wavenet_for_channels(const std::vector<int>& channels) const;

    /** The channel list of the network the audio thread runs or is about to take over. */
    const std::vector<int>& GetPublishedChannels() const noexcept { return published_channels; }
    /** Number of networks the audio thread has retired and the preparing thread not yet freed. */
    int GetRetiredCount() const noexcept;

private:
    static constexpr int kRetiredSlots = 4;

    void _rebuild_model(const std::vector<int>& channels);
    void _stage_rebuild_model(const std::vector<int>& channels);
    StagedSlimModel* _pending_load_acquire() const noexcept;
    StagedSlimModel* _pending_exchange_take_acq_rel() noexcept;
    void freeRetired() noexcept;

    std::vector<wavenet::LayerArrayParams> layer_array_params;
    std::vector<std::vector<int>> per_array_allowed_channels;
    int in_channels_full;
    float head_scale;
    bool with_head;
    nlohmann::json condition_dsp;
    std::vector<float> weights;

    // Audio-thread side: replaced only inside process() once constructed.
    std::unique_ptr<nam::DSP> current_model;
    std::vector<int> current_channels;

    std::atomic<StagedSlimModel*> pending{nullptr};
    std::array<std::atomic<StagedSlimModel*>, kRetiredSlots> retired{};

    // Preparing-thread side: what it has handed over, never read by process().
    std::vector<int> published_channels; // newest network handed over (current or pending)
    std::vector<int> running_channels;   // network current before the pending one

    int reset_max_buffer_size = 0;
    double reset_sample_rate = 0.0;
};

/** The parsed configuration of a slimmable WaveNet file. */
class SlimmableWavenetConfig : public nam::ModelConfig
{
public:
    SlimmableWavenetConfig(nlohmann::json config, double sampleRate);
    std::unique_ptr<nam::DSP> create(std::vector<float> weights, double sampleRate) override;

private:
    nlohmann::json config;
    [[maybe_unused]] double sample_rate; // kept as given; create() is handed the rate again
};

std::unique_ptr<nam::ModelConfig> create_config(const nlohmann::json& config, double sampleRate);

/** Reads one 1x1 block (outFull rows of inFull values, then outFull bias values
    when bias) from the stream at position and appends the values of the first
    outKept rows and inKept inputs. Throws when the stream is too short. */
void extract_conv1x1(std::vector<float>::const_iterator& position, std::vector<float>::const_iterator end, int inFull,
                     int outFull, int inKept, int outKept, bool bias, std::vector<float>& out);
} // namespace nam::slimmable_wavenet
