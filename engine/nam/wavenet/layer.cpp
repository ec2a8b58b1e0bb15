/*
 * Builds, sizes, loads and runs one layer. The constructor turns the parameters into a
 * convolution, a condition mixin and optional 1x1, gating and FiLM blocks; a block left out is a
 * null pointer, which the other methods skip. SetMaxBufferSize must come before Process, which
 * works in the storage sized there. Process sums convolution and mixin into z, activates z in
 * place, then feeds its upper rows to the residual and head paths.
 */
#include "layer.h"

#include <stdexcept>
#include <string>

namespace nam::wavenet::detail
{
namespace
{
// Gated and blended modes need two halves, one for the main and one for the secondary activation,
// so a bottleneck of 8 takes 16 rows, against 8 when ungated.
int rowsFactor(GatingMode mode)
{
    return mode == GatingMode::NONE ? 1 : 2;
}

std::unique_ptr<FiLM> makeFiLM(const _FiLMParams& p, int conditionSize, int rows)
{
    if (!p.active)
        return nullptr;
    return std::make_unique<FiLM>(conditionSize, rows, p.shift, p.groups);
}
} // namespace

Layer::Layer(const LayerParams& p)
    : conv(p.channels, rowsFactor(p.gating_mode) * p.bottleneck, p.kernel_size, 1, p.dilation, p.groups_input)
    , input_mixin(p.condition_size, rowsFactor(p.gating_mode) * p.bottleneck, false, p.groups_input_mixin)
    , activation(activations::Activation::get_activation(p.activation_config))
    , gating_mode(p.gating_mode)
    , bottleneck(p.bottleneck)
{
    const int C = p.channels;
    const int B = p.bottleneck;
    const int S = p.condition_size;
    const int GB = rowsFactor(p.gating_mode) * B;

    // Checked before the gating blocks below receive this pointer and before Process, which uses
    // it without a null check.
    if (!activation)
        throw std::invalid_argument("Layer: unsupported activation");

    if (p.layer1x1_params.active)
    {
        layer1x1 = std::make_unique<Conv1x1>(B, C, true, p.layer1x1_params.groups);
    }
    else
    {
        if (B != C)
            throw std::invalid_argument("When layer1x1.active is false, bottleneck (" + std::to_string(B) +
                                        ") must equal channels (" + std::to_string(C) + ")");
        if (p.layer1x1_post_film_params.active)
            throw std::invalid_argument("layer1x1_post_film cannot be active when layer1x1 is not active");
    }

    if (p.head1x1_params.active)
        head1x1 = std::make_unique<Conv1x1>(B, p.head1x1_params.out_channels, true, p.head1x1_params.groups);
    else if (p.head1x1_post_film_params.active)
        throw std::invalid_argument("Do not use post-head 1x1 FiLM if there is no head 1x1");

    // Only in this case does z hold exactly the bottleneck rows the head wants, so
    // GetHeadContribution returns z itself and Process skips the copy into output_head.
    head_from_z = gating_mode == GatingMode::NONE && !head1x1;

    if (gating_mode == GatingMode::BLENDED)
        blending_activation = std::make_unique<gating_activations::BlendingActivation>(
            activation, activations::Activation::get_activation(p.secondary_activation_config), B);
    else if (gating_mode == GatingMode::GATED)
        gating_activation = std::make_unique<gating_activations::GatingActivation>(
            activation, activations::Activation::get_activation(p.secondary_activation_config), B);

    // Each FiLM takes the row count of the signal it modulates: with channels 4, bottleneck 8 and
    // gating, conv_pre_film gets 4 rows, conv_post_film 16 and activation_post_film 8.
    conv_pre_film = makeFiLM(p.conv_pre_film_params, S, C);
    conv_post_film = makeFiLM(p.conv_post_film_params, S, GB);
    input_mixin_pre_film = makeFiLM(p.input_mixin_pre_film_params, S, S);
    input_mixin_post_film = makeFiLM(p.input_mixin_post_film_params, S, GB);
    activation_pre_film = makeFiLM(p.activation_pre_film_params, S, GB);
    activation_post_film = makeFiLM(p.activation_post_film_params, S, B);
    if (layer1x1)
        layer1x1_post_film = makeFiLM(p.layer1x1_post_film_params, S, C);
    if (head1x1)
        head1x1_post_film = makeFiLM(p.head1x1_post_film_params, S, (int) head1x1->get_out_channels());
}

void Layer::SetMaxBufferSize(int m)
{
    conv.SetMaxBufferSize(m);
    input_mixin.SetMaxBufferSize(m);
    z.resize(conv.get_out_channels(), m);
    if (layer1x1)
        layer1x1->SetMaxBufferSize(m);
    output_next_layer.resize(conv.get_in_channels(), m);
    // When head_from_z holds, Process never writes this matrix, so GetOutputHead keeps returning
    // the zeros set here.
    output_head.setZero(get_head_rows(), m);
    if (head1x1)
        head1x1->SetMaxBufferSize(m);
    for (auto* f : {&conv_pre_film, &conv_post_film, &input_mixin_pre_film, &input_mixin_post_film,
                    &activation_pre_film, &activation_post_film, &layer1x1_post_film, &head1x1_post_film})
        if (*f)
            (*f)->SetMaxBufferSize(m);
}

void Layer::set_weights_(weights_it& w)
{
    // The iterator is shared by reference, so this sequence fixes which weights each block reads:
    // convolution, mixin, 1x1s, then the FiLM blocks in list order. Moving a line would load
    // existing weights into the wrong blocks.
    conv.set_weights_(w);
    input_mixin.set_weights_(w);
    if (layer1x1)
        layer1x1->set_weights_(w);
    if (head1x1)
        head1x1->set_weights_(w);
    for (auto* f : {&conv_pre_film, &conv_post_film, &input_mixin_pre_film, &input_mixin_post_film,
                    &activation_pre_film, &activation_post_film, &layer1x1_post_film, &head1x1_post_film})
        if (*f)
            (*f)->set_weights_(w);
}

long Layer::get_num_weights() const noexcept
{
    long count = conv.get_num_weights() + input_mixin.get_num_weights();
    if (layer1x1)
        count += layer1x1->get_num_weights();
    if (head1x1)
        count += head1x1->get_num_weights();
    for (const auto* f : {&conv_pre_film, &conv_post_film, &input_mixin_pre_film, &input_mixin_post_film,
                          &activation_pre_film, &activation_post_film, &layer1x1_post_film, &head1x1_post_film})
        if (*f)
            count += (*f)->get_num_weights();
    return count;
}

// Needs n no larger than the size given to SetMaxBufferSize, since the buffers are not resized
// here. Without layer1x1 the residual output is a plain copy of the input, and the layer
// contributes through the head alone.
void Layer::Process(const Eigen::Ref<const Matrix>& input, const Eigen::Ref<const Matrix>& condition, int n) noexcept
{
    const int B = bottleneck;

    // 1-2: dilated convolution, with its FiLM blocks.
    if (conv_pre_film)
    {
        // The result goes to the block's own output, because the residual step at the end still
        // needs the unmodulated input.
        conv_pre_film->Process(input, condition, n);
        conv.Process(conv_pre_film->GetOutput(), n);
    }
    else
    {
        conv.Process(input, n);
    }
    if (conv_post_film)
        conv_post_film->Process_(conv.GetOutput(), condition, n);

    // 3-4: input mixin of the condition.
    if (input_mixin_pre_film)
    {
        // The condition modulates itself here, again into a separate output, since later FiLM
        // blocks read the original.
        input_mixin_pre_film->Process(condition, condition, n);
        input_mixin.process_(input_mixin_pre_film->GetOutput(), n);
    }
    else
    {
        input_mixin.process_(condition, n);
    }
    if (input_mixin_post_film)
        input_mixin_post_film->Process_(input_mixin.GetOutput(), condition, n);

    // 5-6: the inner signal.
    z.leftCols(n).noalias() = conv.GetOutput().leftCols(n) + input_mixin.GetOutput().leftCols(n);
    if (activation_pre_film)
        activation_pre_film->Process_(z, condition, n);

    // 7: activation by mode. The activated signal ends up in the upper B rows of z.
    if (gating_mode == GatingMode::NONE)
    {
        activation->apply(z.leftCols(n));
        if (activation_post_film)
            activation_post_film->Process_(z, condition, n);
    }
    else
    {
        // Two halves go in and one comes out, written over the upper half of the same z.
        if (gating_mode == GatingMode::GATED)
            gating_activation->apply(z.leftCols(n), z.topLeftCorner(B, n));
        else
            blending_activation->apply(z.leftCols(n), z.topLeftCorner(B, n));
        if (activation_post_film)
            activation_post_film->Process_(z, condition, n); // modulates the upper B rows only
    }
    // A view into z, not a copy: z must stay untouched until both 1x1s and the head copy have read
    // it.
    const auto activated = z.topLeftCorner(B, n);
    if (layer1x1)
    {
        layer1x1->process_(activated, n);
        if (layer1x1_post_film)
            layer1x1_post_film->Process_(layer1x1->GetOutput(), condition, n);
    }

    // 8: head contribution.
    if (head1x1)
    {
        head1x1->process_(activated, n);
        if (head1x1_post_film)
            head1x1_post_film->Process_(head1x1->GetOutput(), condition, n);
        output_head.leftCols(n) = head1x1->GetOutput().leftCols(n);
    }
    else if (gating_mode != GatingMode::NONE)
    {
        // GetHeadContribution returns output_head in the gated modes, so the upper half has to be
        // copied out of z.
        output_head.leftCols(n) = activated;
    }

    // 9: residual.
    if (layer1x1)
        output_next_layer.leftCols(n).noalias() = input.leftCols(n) + layer1x1->GetOutput().leftCols(n);
    else
        output_next_layer.leftCols(n) = input.leftCols(n);
}
} // namespace nam::wavenet::detail
