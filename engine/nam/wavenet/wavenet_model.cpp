/*
 * Runs a chain of layer arrays over each audio block and turns the last array's head output into
 * the model's output, either directly or through a post-stack head. The constructor checks the
 * configured shapes, builds the arrays and head, hands the weight stream to them and adds up the
 * prewarm length. For each block, process stores the input, derives the condition from it, then
 * passes layer outputs and head outputs from array to array. The block matrices are shared by
 * these steps, so SetMaxBufferSize has to size them before a block of that length runs.
 */
#include "wavenet_model.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace nam::wavenet
{
namespace
{
// Called from the base class initializer, ahead of the constructor body, so an empty array list is
// refused here before the body uses params.back(). If with_head is set without parameters, this
// falls back to the last head_size and the body then throws.
int outputChannels(const std::vector<LayerArrayParams>& arrays, bool with_head,
                   const std::optional<HeadParams>& head_params)
{
    if (arrays.empty())
        throw std::runtime_error("WaveNet requires at least one layer array");
    if (with_head && head_params)
        return head_params->out_channels;
    return arrays.back().head_size;
}

std::string str(long v)
{
    return std::to_string(v);
}

// The weight count the configuration implies, worked out before anything is
// allocated, so a damaged file that names huge sizes but carries few weights is
// refused without building its layers. Computed in double: it is only compared
// with the provided count.
double impliedWeightCount(const std::vector<LayerArrayParams>& arrays, const std::optional<HeadParams>& head)
{
    double total = 1.0; // head scale
    for (const auto& p : arrays)
    {
        // Held as double so that the products below are floating point; int products of huge
        // channel counts could overflow.
        const double C = p.channels, B = p.bottleneck, S = p.condition_size;
        const double O = p.head1x1_params.out_channels;
        total += C * p.input_size;
        for (int l = 0; l < p.num_layers(); ++l)
        {
            // Every gating mode other than NONE needs two rows per bottleneck channel: B = 8 gives
            // 8 rows ungated and 16 gated.
            const double GB = (p.gating_modes[(std::size_t) l] == GatingMode::NONE ? 1.0 : 2.0) * B;
            // Kernel weights plus one bias per output row. With kernel size 3, C = 16, GB = 16 and
            // one group this adds 3 * 16 * 16 + 16 = 784. The input mixin on the next line has no
            // bias term.
            total += p.kernel_sizes[(std::size_t) l] * GB * C / p.groups_input + GB;
            total += GB * S / p.groups_input_mixin;
            if (p.layer1x1_params.active)
                total += C * B / p.layer1x1_params.groups + C;
            if (p.head1x1_params.active)
                total += O * B / p.head1x1_params.groups + O;
            // Pairs each FiLM with the number of rows it modulates. The last two belong to the
            // optional 1x1 convolutions and become null when those are inactive, so an active flag
            // left on them adds nothing.
            const std::pair<const _FiLMParams*, double> films[] = {
                {&p.conv_pre_film_params, C},
                {&p.conv_post_film_params, GB},
                {&p.input_mixin_pre_film_params, S},
                {&p.input_mixin_post_film_params, GB},
                {&p.activation_pre_film_params, GB},
                {&p.activation_post_film_params, B},
                {p.layer1x1_params.active ? &p.layer1x1_post_film_params : nullptr, C},
                {p.head1x1_params.active ? &p.head1x1_post_film_params : nullptr, O}};
            for (const auto& [film, rows] : films)
                if (film != nullptr && film->active)
                {
                    // A shift needs a second output for each row. For 16 rows, S = 1 and one
                    // group, a shifting FiLM counts 32 * 1 + 32 = 64 values, a scale-only one 32.
                    const double outs = rows * (film->shift ? 2.0 : 1.0);
                    total += outs * S / film->groups + outs;
                }
        }
        // The array's head convolution reads the head 1x1 output when that is active, otherwise
        // the bottleneck rows.
        const double hin = p.head1x1_params.active ? O : B;
        total += (double) p.head_kernel_size * p.head_size * hin + (p.head_bias ? p.head_size : 0);
    }
    if (head)
    {
        // Tracks the width between head convolutions: in_channels at first, channels in between,
        // out_channels after the last. Kernels {3, 1} with widths 8, 4 and 1 give 3 * 4 * 8 + 4 =
        // 100, then 1 * 1 * 4 + 1 = 5.
        double inputs = head->in_channels;
        for (std::size_t j = 0; j < head->kernel_sizes.size(); ++j)
        {
            const double outputs = j + 1 == head->kernel_sizes.size() ? head->out_channels : head->channels;
            total += head->kernel_sizes[j] * outputs * inputs + outputs;
            inputs = outputs;
        }
    }
    return total;
}
} // namespace

WaveNet::WaveNet(int inChannels, const std::vector<LayerArrayParams>& params, float headScale, bool with_head,
                 std::optional<HeadParams> head_params, std::vector<float> weights,
                 std::unique_ptr<nam::DSP> conditionDsp, double expected_sample_rate)
    : nam::DSP(inChannels, outputChannels(params, with_head, head_params), expected_sample_rate)
    , condition_dsp(std::move(conditionDsp))
    , head_scale(headScale)
{
    // Tests the member, since the conditionDsp parameter was moved from in the initializer list.
    // The condition model is fed one buffer per model input channel, so both counts must agree.
    if (condition_dsp && condition_dsp->NumInputChannels() != in_channels)
        throw std::runtime_error("input channels of WaveNet (" + str(in_channels) +
                                 ") don't match input channels of condition DSP (" +
                                 str(condition_dsp->NumInputChannels()) + "!\n");

    if (with_head)
    {
        if (!head_params)
            throw std::runtime_error("WaveNet: with_head is true but head configuration is missing");
        if (head_params->in_channels != params.back().head_size)
            throw std::runtime_error("WaveNet head in_channels (" + str(head_params->in_channels) +
                                     ") must match last layer array head_size (" + str(params.back().head_size) + ")");
    }
    else if (head_params)
    {
        throw std::runtime_error("WaveNet: head configuration provided but with_head is false");
    }

    // Refuses only a stream that is too short. A surplus is found by set_weights_, which compares
    // against the exact count of the built layers.
    if (impliedWeightCount(params, head_params) > (double) weights.size())
        throw std::runtime_error("Weight mismatch: provided " + str((long) weights.size()) +
                                 " weights, but the model expects more.");

    if (with_head)
        head = std::make_unique<detail::Head>(*head_params);

    // During construction the virtual _get_condition_dim resolves to this class's own version, so
    // without a condition model this is in_channels even if a derived class overrides it.
    const int conditionSize = conditionRows();
    for (std::size_t i = 0; i < params.size(); ++i)
    {
        const auto& p = params[i];
        if (condition_dsp && p.condition_size != conditionSize)
            throw std::runtime_error("condition_size of layer " + str((long) i) + " (" + str(p.condition_size) +
                                     ") doesn't match output channels of condition DSP (" + str(conditionSize) + "!\n");
        layer_arrays.emplace_back(p);
        if (i >= 1 && p.channels != params[i - 1].head_size)
            throw std::runtime_error("channels of layer " + str((long) i) + " (" + str(p.channels) +
                                     ") doesn't match head_size of preceding layer (" + str(params[i - 1].head_size) +
                                     "!\n");

        // The remaining shape rules the data flow relies on.
        const long expectedInput = i == 0 ? in_channels : params[i - 1].channels;
        // The first array reads the model input, each later one the preceding array's layer
        // outputs. If array 0 has channels 16 and head_size 8, array 1 needs input_size 16 and
        // channels 8.
        if (p.input_size != expectedInput)
            throw std::runtime_error("WaveNet: input_size of layer array " + str((long) i) + " (" + str(p.input_size) +
                                     ") must be " + str(expectedInput));
        if (p.condition_size != conditionSize)
            throw std::runtime_error("WaveNet: condition_size of layer array " + str((long) i) + " (" +
                                     str(p.condition_size) + ") must equal the condition's channel count (" +
                                     str(conditionSize) + ")");
        // process passes the preceding array's head outputs into this array, so their row counts
        // must agree.
        if (i >= 1 && layer_arrays[i].get_head_input_channels() != params[i - 1].head_size)
            throw std::runtime_error("WaveNet: head input rows of layer array " + str((long) i) + " (" +
                                     str(layer_arrays[i].get_head_input_channels()) +
                                     ") must equal head_size of the preceding array (" + str(params[i - 1].head_size) +
                                     ")");
    }

    // Has to follow the building of all arrays and the head, because the expected count and the
    // distribution both go through them.
    set_weights_(weights);

    // Starts at one sample, or at the condition model's own prewarm length, as its output must
    // settle too. Arrays reporting 1000 and 500 with a head reporting 16 give 1 + 1000 + 500 + 15
    // = 1516.
    long samples = condition_dsp ? condition_dsp->GetPrewarmSamples() : 1;
    for (const auto& array : layer_arrays)
        samples += array.get_receptive_field();
    if (head)
        samples += head->receptive_field() - 1;
    if (samples > std::numeric_limits<int>::max())
        throw std::runtime_error("WaveNet: receptive field too long (" + str(samples) + " samples)");
    prewarm_samples = (int) samples;
}

int WaveNet::conditionRows() const noexcept
{
    return condition_dsp ? condition_dsp->NumOutputChannels() : _get_condition_dim();
}

long WaveNet::get_num_weights() const noexcept
{
    long count = 1; // head scale
    for (const auto& array : layer_arrays)
        count += array.get_num_weights();
    if (head)
        count += head->get_num_weights();
    return count;
}

// Both count checks come before the first assignment, so a mismatch throws with the present
// weights untouched and the iterator cannot run past the end.
void WaveNet::set_weights_(std::vector<float>& weights)
{
    const long expected = get_num_weights();
    const long provided = (long) weights.size();
    if (provided < expected)
        throw std::runtime_error("Weight mismatch: provided " + str(provided) +
                                 " weights, but the model expects more.");
    if (provided > expected)
        throw std::runtime_error("Weight mismatch: assigned " + str(expected) + " weights, but " + str(provided) +
                                 " were provided.");
    // One iterator is handed along, so this order is the stream's layout: arrays from first to
    // last, then the head if present, then the head scale.
    weights_it it = weights.begin();
    for (auto& array : layer_arrays)
        array.set_weights_(it);
    if (head)
        head->set_weights_(it);
    // The last value of the stream replaces the head scale given to the constructor.
    head_scale = *(it++);
}

void WaveNet::SetPrewarmOnReset(bool flag)
{
    nam::DSP::SetPrewarmOnReset(flag);
    if (condition_dsp)
        condition_dsp->SetPrewarmOnReset(flag);
}

void WaveNet::SetMaxBufferSize(int m)
{
    if (m < 0)
        m = 0;
    nam::DSP::SetMaxBufferSize(m);
    condition_input.setZero(in_channels, m);
    if (condition_dsp)
    {
        condition_dsp->SetMaxBufferSize(m);
        const int outs = condition_dsp->NumOutputChannels();
        condition_output.setZero(outs, m);
        // Assigning may reallocate the channel buffers, which is why the pointer lists are cleared
        // and refilled afterwards; old pointers could dangle.
        condition_dsp_inputs.assign((std::size_t) in_channels, std::vector<float>((std::size_t) m, 0.0f));
        condition_dsp_outputs.assign((std::size_t) outs, std::vector<float>((std::size_t) m, 0.0f));
        condition_dsp_input_pointers.clear();
        condition_dsp_output_pointers.clear();
        for (auto& v : condition_dsp_inputs)
            condition_dsp_input_pointers.push_back(v.data());
        for (auto& v : condition_dsp_outputs)
            condition_dsp_output_pointers.push_back(v.data());
    }
    else
    {
        // Without a condition model the condition is a copy of the input, hence the same row
        // count.
        condition_output.setZero(in_channels, m);
    }
    for (auto& array : layer_arrays)
        array.SetMaxBufferSize(m);
    if (head)
    {
        head->SetMaxBufferSize(m);
        head_input.setZero(head->get_in_channels(), m);
    }
}

// The block matrices are left out because process rewrites their first n columns for each block.
// Any part added here must also be added to RestorePrewarmedState.
void WaveNet::CapturePrewarmedState()
{
    if (condition_dsp)
        condition_dsp->CapturePrewarmedState();
    for (auto& array : layer_arrays)
        array.CapturePrewarmedState();
    if (head)
        head->CapturePrewarmedState();
}

void WaveNet::RestorePrewarmedState() noexcept
{
    if (condition_dsp)
        condition_dsp->RestorePrewarmedState();
    for (auto& array : layer_arrays)
        array.RestorePrewarmedState();
    if (head)
        head->RestorePrewarmedState();
}

// Both the first array and the condition step read condition_input, so replacing non-finite
// samples here covers both paths.
void WaveNet::_set_condition_array(float** input, int n)
{
    // A non-finite sample would stay in every history for good; it is stored as 0.
    for (int c = 0; c < in_channels; ++c)
        condition_input.row(c).head(n) = Eigen::Map<const Eigen::RowVectorXf>(input[c], n)
                                             .unaryExpr([](float v) { return std::isfinite(v) ? v : 0.0f; });
}

void WaveNet::_process_condition(int n)
{
    if (!condition_dsp)
    {
        condition_output.leftCols(n) = condition_input.leftCols(n);
        return;
    }
    // Eigen matrices are column-major by default, so one channel's samples are not contiguous in
    // condition_input. They are copied to per-channel buffers, which the condition model's pointer
    // interface needs, and its outputs are copied back the same way.
    for (int c = 0; c < in_channels; ++c)
        Eigen::Map<Eigen::RowVectorXf>(condition_dsp_inputs[(std::size_t) c].data(), n) =
            condition_input.row(c).head(n);
    condition_dsp->process(condition_dsp_input_pointers.data(), condition_dsp_output_pointers.data(), n);
    for (int c = 0; c < (int) condition_dsp_outputs.size(); ++c)
        condition_output.row(c).head(n) =
            Eigen::Map<const Eigen::RowVectorXf>(condition_dsp_outputs[(std::size_t) c].data(), n);
}

void WaveNet::process(float** input, float** output, int n)
{
    // An empty block returns with the output buffers and all history untouched.
    if (n <= 0)
        return;
    if (n > max_buffer_size)
        SetMaxBufferSize(n); // outside the contract: regrow rather than write past the storage

    _set_condition_array(input, n);
    _process_condition(n);

    for (std::size_t i = 0; i < layer_arrays.size(); ++i)
    {
        auto& array = layer_arrays[i];
        // The first array has no predecessor and so takes the overload without head input.
        if (i == 0)
            array.Process(condition_input, condition_output, n);
        else
            array.Process(layer_arrays[i - 1].GetLayerOutputs(), condition_output, layer_arrays[i - 1].GetHeadOutputs(),
                          n);
    }

    const Matrix& stackOut = layer_arrays.back().GetHeadOutputs();
    if (head)
    {
        // With a head, the scale is applied to what enters it, not to its result; without one, it
        // is applied to the output itself.
        head_input.leftCols(n) = head_scale * stackOut.topLeftCorner(head_input.rows(), n);
        const Matrix& result = head->process(head_input, n);
        for (int c = 0; c < out_channels; ++c)
            Eigen::Map<Eigen::RowVectorXf>(output[c], n) = result.row(c).head(n);
    }
    else
    {
        // Here out_channels is the last array's head_size, as chosen by outputChannels, so each
        // row read exists.
        for (int c = 0; c < out_channels; ++c)
            Eigen::Map<Eigen::RowVectorXf>(output[c], n) = head_scale * stackOut.row(c).head(n);
    }
}
} // namespace nam::wavenet
