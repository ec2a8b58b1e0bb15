/*
 * Cuts the flat weight stream of a full network down to narrower channel counts, builds a WaveNet
 * from the result and swaps it for the running one. A size becomes a channel list, the list
 * decides whether the stored weights are copied whole or filtered through Cutter, and the finished
 * network waits in the pending slot until process() takes it over. The replaced network returns
 * through a retired slot for the preparing thread to delete. The full weights and parameters stay
 * unchanged, so each width is cut from them and not from an earlier cut.
 */
#include "slimmable_wavenet.h"

#include "nam/get_dsp.h"
#include "nam/json_int.h"
#include "nam/wavenet/wavenet_config.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace nam::slimmable_wavenet
{
namespace
{
using wavenet::GatingMode;
using wavenet::LayerArrayParams;

using Mask = std::vector<bool>;

// Marks the leading rows to keep. A kept count above full is clipped, and a full count of zero or
// less gives an empty mask; prefixMask(4, 2) is 1,1,0,0.
Mask prefixMask(int full, int kept)
{
    Mask m((std::size_t) std::max(full, 0), false);
    for (int r = 0; r < std::min(full, kept); ++r)
        m[(std::size_t) r] = true;
    return m;
}

// A block of `halves` stacked halves of `full` rows each; the first `kept` rows of
// every half stay, so a narrower gated layer still reads its activation input
// from the upper half and its gate from the lower half.
Mask halvesMask(int full, int kept, int halves)
{
    // With full 3, kept 2 and two halves the mask is 1,1,0,1,1,0. A plain prefix of four rows
    // would keep a row of the first half that the narrow layer has no place for.
    Mask m;
    for (int h = 0; h < halves; ++h)
    {
        const Mask half = prefixMask(full, kept);
        m.insert(m.end(), half.begin(), half.end());
    }
    return m;
}

// A FiLM with shift has scale rows then offset rows for the same modulated rows.
Mask filmMask(const Mask& modulated, bool shift)
{
    Mask m = modulated;
    if (shift)
        m.insert(m.end(), modulated.begin(), modulated.end());
    return m;
}

// Walks the full stream once from front to back and copies the kept values. The stream carries no
// markers, so dropped values must be read too, or each later block would start at the wrong place.
// It holds iterators and a reference, so both vectors must outlive it and the source must not be
// resized.
class Cutter
{
public:
    Cutter(const std::vector<float>& full, std::vector<float>& kept)
        : pos(full.begin())
        , end(full.end())
        , out(kept)
    {
    }

    float take()
    {
        if (pos == end)
            throw std::runtime_error("SlimmableWavenet: weight stream ended while cutting");
        return *(pos++);
    }

    /** Rows of inFull inputs x taps values each, then optional bias per row. */
    void rows(const Mask& keep, int inFull, int inKept, int taps, bool bias)
    {
        // Storage order is row, then input, then tap, with the biases after all weights. For keep
        // {1,0}, inFull 3, inKept 2, one tap and a bias, eight values are read: weights 0 to 5 and
        // biases 6 and 7. Values 0, 1 and 6 are kept.
        if (inFull >= 1 && taps >= 1)
            for (std::size_t r = 0; r < keep.size(); ++r)
                for (int m = 0; m < inFull; ++m)
                    for (int k = 0; k < taps; ++k)
                    {
                        const float v = take();
                        if (keep[r] && m < inKept)
                            out.push_back(v);
                    }
        if (bias)
            for (std::size_t r = 0; r < keep.size(); ++r)
            {
                const float v = take();
                if (keep[r])
                    out.push_back(v);
            }
    }

    std::vector<float>::const_iterator pos;
    std::vector<float>::const_iterator end;
    std::vector<float>& out;
};

// Cuts one layer array to c channels and bottleneck b. The calls must stay in stream order, which
// the output keeps, so the narrower network is read like the full one. The condition signal keeps
// its width.
void cutArray(Cutter& cut, const LayerArrayParams& p, int c, int b, int inKept, int headOutKept)
{
    const int Cf = p.channels;
    const int Bf = p.bottleneck;
    const int S = p.condition_size;
    const bool l1x1 = p.layer1x1_params.active;
    const bool h1x1 = p.head1x1_params.active;
    const int O = p.head1x1_params.out_channels;

    cut.rows(prefixMask(Cf, c), p.input_size, inKept, 1, false); // rechannel

    for (int l = 0; l < p.num_layers(); ++l)
    {
        // A layer with any gating stores two stacked halves of bottleneck rows, so its convolution
        // and mixin have twice the rows.
        const int G = p.gating_modes[(std::size_t) l] == GatingMode::NONE ? 1 : 2;
        const int K = p.kernel_sizes[(std::size_t) l];
        const Mask inner = halvesMask(Bf, b, G);

        cut.rows(inner, Cf, c, K, true); // dilated convolution and its bias
        cut.rows(inner, S, S, 1, false); // input mixin
        if (l1x1)
            cut.rows(prefixMask(Cf, c), Bf, b, 1, true);
        // All O output rows stay and only the inputs narrow from Bf to b, so what follows the
        // head1x1 keeps its size.
        if (h1x1)
            cut.rows(prefixMask(O, O), Bf, b, 1, true);

        // The FiLM blocks in stream order, each with the rows it modulates. One that follows a
        // switched-off 1x1 is skipped through present, even when its own parameters are active.
        const struct
        {
            const wavenet::_FiLMParams& params;
            Mask modulated;
            bool present;
        } films[] = {
            {p.conv_pre_film_params, prefixMask(Cf, c), true},
            {p.conv_post_film_params, inner, true},
            {p.input_mixin_pre_film_params, prefixMask(S, S), true},
            {p.input_mixin_post_film_params, inner, true},
            {p.activation_pre_film_params, inner, true},
            {p.activation_post_film_params, prefixMask(Bf, b), true},
            {p.layer1x1_post_film_params, prefixMask(Cf, c), l1x1},
            {p.head1x1_post_film_params, prefixMask(O, O), h1x1},
        };
        for (const auto& film : films)
            if (film.present && film.params.active)
                cut.rows(filmMask(film.modulated, film.params.shift), S, S, 1, true);
    }

    const int hinFull = h1x1 ? O : Bf;
    const int hinKept = h1x1 ? O : b;
    cut.rows(prefixMask(p.head_size, headOutKept), hinFull, hinKept, 1, p.head_bias); // head rechannel
}

// Refuses layouts that cutArray would miscount. For these blocks it reads one value per pair of
// row and input; a grouped layer stores fewer and a longer head kernel more, which would shift the
// rest of the stream.
void checkCuttable(const LayerArrayParams& p)
{
    if (p.head_kernel_size != 1)
        throw std::runtime_error("SlimmableWavenet: head rechannel kernel_size must be 1 (slimming with head "
                                 "kernel_size > 1 is not implemented)");
    if (p.groups_input != 1)
        throw std::runtime_error("SlimmableWavenet: groups_input > 1 not supported");
    if (p.groups_input_mixin != 1)
        throw std::runtime_error("SlimmableWavenet: groups_input_mixin > 1 not supported");
    if (p.layer1x1_params.active && p.layer1x1_params.groups != 1)
        throw std::runtime_error("SlimmableWavenet: layer1x1 groups > 1 not supported");
    if (p.head1x1_params.active && p.head1x1_params.groups != 1)
        throw std::runtime_error("SlimmableWavenet: head1x1 groups > 1 not supported");
    for (const auto* film : {&p.conv_pre_film_params, &p.conv_post_film_params, &p.input_mixin_pre_film_params,
                             &p.input_mixin_post_film_params, &p.activation_pre_film_params,
                             &p.activation_post_film_params, &p.layer1x1_post_film_params, &p.head1x1_post_film_params})
        if (film->active && film->groups != 1)
            throw std::runtime_error("SlimmableWavenet: FiLM groups > 1 not supported");
}
} // namespace

void extract_conv1x1(std::vector<float>::const_iterator& position, std::vector<float>::const_iterator end, int inFull,
                     int outFull, int inKept, int outKept, bool bias, std::vector<float>& out)
{
    if (outFull < 1)
        return;
    // The empty vector only satisfies the constructor; the caller's range replaces it. When the
    // stream ends early, the exception leaves position where it was.
    std::vector<float> dummy;
    Cutter cut(dummy, out);
    cut.pos = position;
    cut.end = end;
    cut.rows(prefixMask(outFull, outKept), inFull, inKept, 1, bias);
    position = cut.pos;
}

//==============================================================================
SlimmableWavenet::SlimmableWavenet(std::vector<LayerArrayParams> params, std::vector<std::vector<int>> allowed,
                                   int inChannels, float headScale, bool withHead, nlohmann::json conditionDsp,
                                   std::vector<float> fullWeights, double expected_sample_rate)
    : nam::DSP(inChannels, params.empty() ? 1 : params.back().head_size, expected_sample_rate)
    , layer_array_params(std::move(params))
    , per_array_allowed_channels(std::move(allowed))
    , in_channels_full(inChannels)
    , head_scale(headScale)
    , with_head(withHead)
    , condition_dsp(std::move(conditionDsp))
    , weights(std::move(fullWeights))
{
    if (per_array_allowed_channels.size() != layer_array_params.size())
        throw std::runtime_error("SlimmableWavenet: per_array_allowed_channels size must match number of layer arrays");
    if (std::all_of(per_array_allowed_channels.begin(), per_array_allowed_channels.end(),
                    [](const auto& list) { return list.empty(); }))
        throw std::runtime_error("SlimmableWavenet: at least one layer array must have allowed_channels");
    for (std::size_t i = 0; i < per_array_allowed_channels.size(); ++i)
    {
        const auto& list = per_array_allowed_channels[i];
        if (list.empty())
            continue;
        // With the first entry at least 1 and the order strictly ascending, the other entries need
        // no lower check. Duplicates fail the order test.
        if (list.front() < 1)
            throw std::runtime_error("SlimmableWavenet: allowed_channels entries must be >= 1");
        for (std::size_t k = 1; k < list.size(); ++k)
            if (list[k] <= list[k - 1])
                throw std::runtime_error("SlimmableWavenet: allowed_channels must be sorted ascending");
        if (list.back() != layer_array_params[i].channels)
            throw std::runtime_error(
                "SlimmableWavenet: last allowed_channels entry must equal the full channel count for that array");
    }
    if (with_head)
        throw std::runtime_error("SlimmableWavenet: post-stack head is not supported");

    std::vector<int> full;
    for (const auto& p : layer_array_params)
        full.push_back(p.channels);
    _rebuild_model(full);
}

SlimmableWavenet::~SlimmableWavenet()
{
    // Raw pointers in the slots need an explicit delete, while current_model frees itself. Audio
    // must have stopped by now.
    delete _pending_exchange_take_acq_rel();
    freeRetired();
}

std::vector<int> SlimmableWavenet::_get_channels_for_slimmable_size(double size) const
{
    std::vector<int> result;
    for (std::size_t i = 0; i < layer_array_params.size(); ++i)
    {
        const auto& list = per_array_allowed_channels[i];
        if (list.empty())
        {
            result.push_back(layer_array_params[i].channels);
            continue;
        }
        const auto n = (long) list.size();
        const double product = (double) n * size;
        // Each of the n widths covers an equal share of 0 to 1. With n = 4, size 0.49 gives
        // floor(1.96) = 1, and size 1 gives 4, which the clamp brings to 3. Clamping before the
        // cast keeps huge values within long; NaN stays at index 0.
        long index = 0;
        if (!std::isnan(product))
            index = (long) std::clamp(std::floor(product), 0.0, (double) (n - 1)); // negative sizes pick the first
        result.push_back(list[(std::size_t) index]);
    }
    return result;
}

std::vector<double> SlimmableWavenet::GetSlimmableSizeBreakpoints() const
{
    std::vector<double> points;
    for (const auto& list : per_array_allowed_channels)
    {
        const auto n = list.size();
        // These are the sizes where floor(n * size) steps up. Lists of two and four widths give
        // 0.5 and 0.25, 0.5, 0.75; after sorting and removing duplicates three points remain.
        for (std::size_t i = 1; i < n; ++i)
            points.push_back((double) i / (double) n);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

std::unique_ptr<wavenet::WaveNet> SlimmableWavenet::_create_wavenet_for_channels(const std::vector<int>& channels) const
{
    bool allFull = true;
    for (std::size_t i = 0; i < layer_array_params.size(); ++i)
        allFull = allFull && channels[i] == layer_array_params[i].channels;

    std::vector<LayerArrayParams> params;
    std::vector<float> cutWeights;
    if (allFull)
    {
        // The full width copies the stream whole and skips checkCuttable, so a layout that cannot
        // be cut is still built at full size.
        params = layer_array_params;
        cutWeights = weights;
    }
    else
    {
        Cutter cut(weights, cutWeights);
        const auto arrays = layer_array_params.size();
        for (std::size_t i = 0; i < arrays; ++i)
        {
            const auto& p = layer_array_params[i];
            checkCuttable(p);
            const int c = channels[i];
            // With a layer1x1 the bottleneck shrinks in proportion, rounded down but at least 1:
            // channels 8, bottleneck 4 and c = 3 give 12 / 8 = 1. Without one it equals the
            // channel count.
            const int b =
                p.layer1x1_params.active ? (p.channels == 0 ? 1 : std::max(1, (c * p.bottleneck) / p.channels)) : c;
            // Neighbouring arrays must agree on their widths: the input follows the previous array
            // and the head output the next. The outer input and final head size stay uncut.
            const int prev = i == 0 ? p.input_size : channels[i - 1];
            const int next = i + 1 < arrays ? channels[i + 1] : p.head_size;
            cutArray(cut, p, c, b, prev, next);

            auto ks = p.kernel_sizes;
            auto dil = p.dilations;
            auto act = p.activation_configs;
            auto modes = p.gating_modes;
            auto sec = p.secondary_activation_configs;
            params.emplace_back(prev, p.condition_size, next, p.head_kernel_size, c, b, std::move(ks), std::move(dil),
                                std::move(act), std::move(modes), p.head_bias, p.groups_input, p.groups_input_mixin,
                                p.layer1x1_params, p.head1x1_params, std::move(sec), p.conv_pre_film_params,
                                p.conv_post_film_params, p.input_mixin_pre_film_params, p.input_mixin_post_film_params,
                                p.activation_pre_film_params, p.activation_post_film_params,
                                p.layer1x1_post_film_params, p.head1x1_post_film_params);
        }
        cutWeights.push_back(cut.take()); // head scale
    }

    std::unique_ptr<nam::DSP> condition;
    if (!condition_dsp.is_null())
        condition = nam::get_dsp(condition_dsp);
    const double rate = reset_sample_rate > 0.0 ? reset_sample_rate : expected_sample_rate;
    auto model = std::make_unique<wavenet::WaveNet>(in_channels_full, params, head_scale, false, std::nullopt,
                                                    std::move(cutWeights), std::move(condition), rate);
    model->SetPrewarmOnReset(GetPrewarmOnReset());
    return model;
}

// Replaces the network in place, without the pending slot, so it must not run beside process().
// Afterwards the three channel lists agree, as they should with nothing pending.
void SlimmableWavenet::_rebuild_model(const std::vector<int>& channels)
{
    if (channels == current_channels && current_model)
        return;
    delete _pending_exchange_take_acq_rel();
    current_model = _create_wavenet_for_channels(channels);
    current_channels = channels;
    published_channels = channels;
    running_channels = channels;
    if (reset_max_buffer_size > 0)
        current_model->Reset(reset_sample_rate, reset_max_buffer_size);
}

// Builds a network off the audio thread and publishes it, unless the wanted width already runs or
// waits. process() may empty the pending slot at any moment, so waiting is only compared with null
// here and not followed.
void SlimmableWavenet::_stage_rebuild_model(const std::vector<int>& channels)
{
    freeRetired();
    StagedSlimModel* waiting = _pending_load_acquire();
    if (waiting == nullptr)
        running_channels = published_channels; // anything staged earlier has been taken over

    // Say 8 channels run and 4 wait, and 8 is asked for again. If the exchange returns the
    // 4-channel network, it is deleted and 8 counts as published. If it returns null, the audio
    // thread has already taken 4, so the code goes on to build 8.
    if (channels == running_channels)
    {
        // Back to the width that runs: drop a waiting network, build nothing.
        if (StagedSlimModel* dropped = _pending_exchange_take_acq_rel())
        {
            delete dropped;
            published_channels = running_channels;
            return;
        }
        if (waiting == nullptr)
            return;
        // The audio thread took the waiting network in the meantime.
        running_channels = published_channels;
        if (channels == running_channels)
            return;
    }
    else if (waiting != nullptr && channels == published_channels)
    {
        return; // already staged (or just taken over)
    }

    auto staged = std::make_unique<StagedSlimModel>();
    staged->model = _create_wavenet_for_channels(channels);
    staged->channels = channels;
    // The audio thread must receive a network that is ready to run, so Reset comes before
    // publishing. With no buffer size yet, a later Reset call reaches it through the slot.
    if (reset_max_buffer_size > 0)
        staged->model->Reset(reset_sample_rate, reset_max_buffer_size);

    // Release makes the finished network visible to process(). A returned pointer was never run,
    // so the running width is unchanged; null means the slot was empty or was emptied during the
    // build, so the last published network is the running one.
    StagedSlimModel* older = pending.exchange(staged.release(), std::memory_order_acq_rel);
    if (older != nullptr)
        delete older; // never taken over
    else
        running_channels = published_channels;
    published_channels = channels;
    freeRetired();
}

void SlimmableWavenet::SetSlimmableSize(double size)
{
    _stage_rebuild_model(_get_channels_for_slimmable_size(size));
}

void SlimmableWavenet::process(float** input, float** output, int num_frames)
{
    // Take a waiting network over only when its predecessor can be handed back.
    for (auto& slot : retired)
    {
        // When all slots are occupied the loop ends without a takeover and the network waits for a
        // later block. Only this thread fills a slot, so one seen empty stays empty until the
        // store below.
        if (slot.load(std::memory_order_acquire) != nullptr)
            continue;
        if (StagedSlimModel* staged = _pending_exchange_take_acq_rel())
        {
            // Swapping puts the old network and its channels into the same StagedSlimModel, so
            // nothing is allocated or freed. The release store lets the preparing thread see both
            // swaps before it deletes.
            current_model.swap(staged->model);
            current_channels.swap(staged->channels);
            slot.store(staged, std::memory_order_release); // now holds the retired network
        }
        break;
    }
    if (current_model)
        current_model->process(input, output, num_frames);
}

void SlimmableWavenet::Reset(double sampleRate, int maxBufferSize)
{
    freeRetired();
    reset_sample_rate = sampleRate;
    reset_max_buffer_size = maxBufferSize;
    external_sample_rate = sampleRate;
    max_buffer_size = maxBufferSize;
    if (current_model)
        current_model->Reset(sampleRate, maxBufferSize);
    // The waiting network may start at the next block, so it needs the new values too. It stays
    // owned by the slot.
    if (StagedSlimModel* staged = _pending_load_acquire())
        staged->model->Reset(sampleRate, maxBufferSize);
}

void SlimmableWavenet::prewarm()
{
    if (current_model)
        current_model->prewarm();
    if (StagedSlimModel* staged = _pending_load_acquire())
        staged->model->prewarm();
}

void SlimmableWavenet::SetPrewarmOnReset(bool flag)
{
    nam::DSP::SetPrewarmOnReset(flag);
    if (current_model)
        current_model->SetPrewarmOnReset(flag);
    if (StagedSlimModel* staged = _pending_load_acquire())
        staged->model->SetPrewarmOnReset(flag);
}

void SlimmableWavenet::RestorePrewarmedState() noexcept
{
    // The waiting network is left alone also because the preparing thread may delete it at any
    // time.
    if (current_model)
        current_model->RestorePrewarmedState();
}

void SlimmableWavenet::CapturePrewarmedState()
{
    if (current_model)
        current_model->CapturePrewarmedState();
    if (StagedSlimModel* staged = _pending_load_acquire())
        staged->model->CapturePrewarmedState();
}

int SlimmableWavenet::GetRetiredCount() const noexcept
{
    int count = 0;
    for (const auto& slot : retired)
        count += slot.load(std::memory_order_acquire) != nullptr ? 1 : 0;
    return count;
}

void SlimmableWavenet::freeRetired() noexcept
{
    // The exchange empties the slot before the deletion, so process() cannot find a pointer to
    // freed memory there. Deleting null does nothing.
    for (auto& slot : retired)
        delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

SlimmableWavenet::StagedSlimModel* SlimmableWavenet::_pending_load_acquire() const noexcept
{
    return pending.load(std::memory_order_acquire);
}

SlimmableWavenet::StagedSlimModel* SlimmableWavenet::_pending_exchange_take_acq_rel() noexcept
{
    return pending.exchange(nullptr, std::memory_order_acq_rel);
}

//==============================================================================
SlimmableWavenetConfig::SlimmableWavenetConfig(nlohmann::json cfg, double sampleRate)
    : config(std::move(cfg))
    , sample_rate(sampleRate)
{
}

std::unique_ptr<nam::DSP> SlimmableWavenetConfig::create(std::vector<float> weights, double sampleRate)
{
    const nlohmann::json& wcfg = config.is_object() && config.contains("model") ? config.at("model") : config;
    auto parsed = wavenet::parse_config_json(wcfg, sampleRate);

    std::vector<std::vector<int>> allowed;
    const auto& layers = wcfg.at("layers");
    for (std::size_t i = 0; i < layers.size(); ++i)
    {
        const auto& layer = layers[i];
        std::vector<int> list;
        const auto it = layer.find("slimmable");
        // An array without this entry gets an empty list and keeps its full width at each size.
        if (it != layer.end() && it->is_object())
        {
            const std::string method = it->value("method", std::string());
            if (method != "slice_channels_uniform")
                throw std::runtime_error("SlimmableWavenet: unsupported slimmable method '" + method + "'");
            const auto kw = it->find("kwargs");
            if (kw != it->end() && kw->is_object() && kw->contains("allowed_channels"))
            {
                const auto what = "SlimmableWavenet: layer array " + std::to_string(i) + " allowed_channels";
                for (const auto& v : kw->at("allowed_channels"))
                    list.push_back(nam::json_to_int(v, what));
            }
            else
            {
                // Without a list each width is allowed: 3 channels give 1, 2, 3.
                for (int c = 1; c <= parsed.layer_array_params[i].channels; ++c)
                    list.push_back(c);
            }
        }
        allowed.push_back(std::move(list));
    }

    nlohmann::json condition = nullptr;
    if (wcfg.contains("condition_dsp") && !wcfg.at("condition_dsp").is_null())
        condition = wcfg.at("condition_dsp");

    return std::make_unique<SlimmableWavenet>(std::move(parsed.layer_array_params), std::move(allowed),
                                              parsed.in_channels, parsed.head_scale, parsed.with_head,
                                              std::move(condition), std::move(weights), sampleRate);
}

std::unique_ptr<nam::ModelConfig> create_config(const nlohmann::json& config, double sampleRate)
{
    return std::make_unique<SlimmableWavenetConfig>(config, sampleRate);
}
} // namespace nam::slimmable_wavenet
