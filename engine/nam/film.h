#pragma once

#include "conv1x1.h"

#include <Eigen/Dense>

namespace nam
{
/** Feature-wise modulation driven by a condition signal.

    A 1x1 convolution of the condition gives a scale per modulated row (and, with
    shift, an offset in the following rows): output = input * scale (+ offset).

    Thread contract: as Conv1x1; Process and Process_ never allocate.
*/
class FiLM
{
public:
    using Matrix = Eigen::MatrixXf;

    FiLM(int condition_size, int input_dim, bool shift, int groups = 1);

    void SetMaxBufferSize(int maxBufferSize);
    void set_weights_(weights_it& weights) { conv.set_weights_(weights); }
    long get_num_weights() const noexcept { return conv.get_num_weights(); }

    /** Result in the first num_frames columns of GetOutput(). */
    void Process(const Eigen::Ref<const Matrix>& input, const Eigen::Ref<const Matrix>& condition,
                 int num_frames) noexcept;
    /** The same, written back into input. */
    void Process_(Eigen::Ref<Matrix> input, const Eigen::Ref<const Matrix>& condition, int num_frames) noexcept;

    Matrix& GetOutput() noexcept { return output; }
    int get_input_dim() const noexcept { return input_dim; }
    bool get_shift() const noexcept { return shift; }

private:
    Conv1x1 conv;
    Matrix output;
    bool shift;
    int input_dim;
};
} // namespace nam
