/*
 * Turns each condition frame into scales, plus offsets when shift is set, through the convolution
 * and applies them to the same input frame. SetMaxBufferSize must run first, because it sizes the
 * output that Process fills and Process_ copies back.
 */
#include "film.h"

namespace nam
{
// With shift, the convolution yields two rows per modulated row: for inputDim 8, rows 0-7 hold
// scales and rows 8-15 offsets.
FiLM::FiLM(int condition_size, int inputDim, bool doShift, int groups)
    : conv(condition_size, (doShift ? 2 : 1) * inputDim, true, groups)
    , shift(doShift)
    , input_dim(inputDim)
{
}

void FiLM::SetMaxBufferSize(int maxBufferSize)
{
    conv.SetMaxBufferSize(maxBufferSize);
    output.setZero(input_dim, maxBufferSize);
}

void FiLM::Process(const Eigen::Ref<const Matrix>& input, const Eigen::Ref<const Matrix>& condition, int n) noexcept
{
    conv.process_(condition, n);
    const auto& film = conv.GetOutput();
    auto out = output.leftCols(n);
    if (shift)
        out.array() = input.topLeftCorner(input_dim, n).array() * film.topLeftCorner(input_dim, n).array() +
                      film.block(input_dim, 0, input_dim, n).array();
    else
        out.array() = input.topLeftCorner(input_dim, n).array() * film.topLeftCorner(input_dim, n).array();
}

void FiLM::Process_(Eigen::Ref<Matrix> input, const Eigen::Ref<const Matrix>& condition, int n) noexcept
{
    Process(input, condition, n);
    input.topLeftCorner(input_dim, n) = output.leftCols(n);
}
} // namespace nam
