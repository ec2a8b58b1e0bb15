#pragma once

#include <Eigen/Dense>

#include <algorithm>

#include <vector>

namespace nam
{
/** Read position in a model's flat weight list; advanced as values are taken. */
using weights_it = std::vector<float>::iterator;

namespace detail
{
/** dst (+)= w * src over whole column blocks, without touching the heap.

    Eigen's blocked product packs both operands into buffers that it keeps on
    the stack while they are small; the product is therefore taken in slices of
    rows and columns whose packed data stay within about 64 KB each (any weight
    matrix with up to 2048 inputs stays allocation-free).
*/
template <typename Dst, typename W, typename Src>
inline void product(Dst&& dst, const W& w, const Src& src, bool accumulate) noexcept
{
    const Eigen::Index depth = std::max<Eigen::Index>(1, w.cols());
    const Eigen::Index colSlice = std::clamp<Eigen::Index>(16384 / depth, 8, 512);
    const Eigen::Index rowSlice = std::clamp<Eigen::Index>(16384 / depth, 8, 512);
    const Eigen::Index rows = w.rows();
    const Eigen::Index cols = src.cols();
    for (Eigen::Index r = 0; r < rows; r += rowSlice)
    {
        const Eigen::Index m = std::min(rowSlice, rows - r);
        for (Eigen::Index c = 0; c < cols; c += colSlice)
        {
            const Eigen::Index n = std::min(colSlice, cols - c);
            auto target = dst.block(r, c, m, n);
            if (accumulate)
                target.noalias() += w.middleRows(r, m) * src.middleCols(c, n);
            else
                target.noalias() = w.middleRows(r, m) * src.middleCols(c, n);
        }
    }
}
} // namespace detail
} // namespace nam
