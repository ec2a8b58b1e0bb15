/*
 * Runs a chain of layers: rechannel brings the input to the channel count, each layer hands its
 * residual output to the next, and each adds its head contribution to head_inputs, which the head
 * convolution finally filters. The two public Process overloads differ only in how head_inputs
 * starts, since ProcessInner accumulates onto it. SetMaxBufferSize must run before any processing.
 */
#include "layer_array.h"

namespace nam::wavenet::detail
{
namespace
{
// Must agree with Layer::get_head_rows, because ProcessInner takes this many rows from every
// layer's contribution.
int headInputRows(const LayerArrayParams& p)
{
    return p.head1x1_params.active ? p.head1x1_params.out_channels : p.bottleneck;
}
} // namespace

// headInputRows is called twice because head_rechannel is declared, and so initialised, before
// head_input_channels.
LayerArray::LayerArray(const LayerArrayParams& p)
    : rechannel(p.input_size, p.channels, false, 1)
    , head_rechannel(headInputRows(p), p.head_size, p.head_kernel_size, p.head_bias ? 1 : 0, 1, 1)
    , head_input_channels(headInputRows(p))
{
    layers.reserve(p.dilations.size());
    for (int l = 0; l < p.num_layers(); ++l)
        layers.emplace_back(LayerParams(p, l));
}

void LayerArray::SetMaxBufferSize(int m)
{
    rechannel.SetMaxBufferSize(m);
    head_rechannel.SetMaxBufferSize(m);
    for (auto& layer : layers)
        layer.SetMaxBufferSize(m);
    layer_outputs.setZero(_get_channels(), m);
    head_inputs.setZero(head_input_channels, m);
}

void LayerArray::set_weights_(weights_it& w)
{
    rechannel.set_weights_(w);
    for (auto& layer : layers)
        layer.set_weights_(w);
    head_rechannel.set_weights_(w);
}

long LayerArray::get_num_weights() const noexcept
{
    long count = rechannel.get_num_weights() + head_rechannel.get_num_weights();
    for (const auto& layer : layers)
        count += layer.get_num_weights();
    return count;
}

void LayerArray::Process(const Eigen::Ref<const Matrix>& layer_inputs, const Eigen::Ref<const Matrix>& condition,
                         int n) noexcept
{
    // Clears the previous block's sum, which ProcessInner would otherwise add to.
    head_inputs.setZero();
    ProcessInner(layer_inputs, condition, n);
}

void LayerArray::Process(const Eigen::Ref<const Matrix>& layer_inputs, const Eigen::Ref<const Matrix>& condition,
                         const Eigen::Ref<const Matrix>& head_inputs_in, int n) noexcept
{
    head_inputs.leftCols(n) = head_inputs_in.topLeftCorner(head_input_channels, n);
    ProcessInner(layer_inputs, condition, n);
}

void LayerArray::ProcessInner(const Eigen::Ref<const Matrix>& layer_inputs, const Eigen::Ref<const Matrix>& condition,
                              int n) noexcept
{
    rechannel.process_(layer_inputs, n);
    const Matrix* input = &rechannel.GetOutput();
    for (auto& layer : layers)
    {
        layer.Process(*input, condition, n);
        head_inputs.leftCols(n) += layer.GetHeadContribution().topLeftCorner(head_input_channels, n);
        // Only the pointer moves on, so nothing is copied between layers; after the loop it refers
        // to the last layer's output.
        input = &layer.GetOutputNextLayer();
    }
    layer_outputs.leftCols(n) = input->leftCols(n);
    head_rechannel.Process(head_inputs, n);
}

void LayerArray::CapturePrewarmedState() noexcept
{
    for (auto& layer : layers)
        layer.CapturePrewarmedState();
    head_rechannel.CapturePrewarmedState();
}

void LayerArray::RestorePrewarmedState() noexcept
{
    for (auto& layer : layers)
        layer.RestorePrewarmedState();
    head_rechannel.RestorePrewarmedState();
}

// Counts the past frames needed besides the current one. Kernel 3 at dilations 1, 2 and 4 gives 2
// + 4 + 8 = 14; a head kernel of 4 adds 3, making 17.
long LayerArray::get_receptive_field() const noexcept
{
    long rf = 0;
    for (const auto& layer : layers)
        rf += (long) layer.get_dilation() * (layer.get_kernel_size() - 1);
    if (layers.empty())
        return get_head_kernel_size() - 1;
    return rf - 1 + get_head_kernel_size();
}
} // namespace nam::wavenet::detail
