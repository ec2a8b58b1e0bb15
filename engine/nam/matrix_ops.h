#pragma once

#include <Eigen/Dense>

#include <vector>

namespace nam
{
/** Read position in a model's flat weight list; advanced as values are taken. */
using weights_it = std::vector<float>::iterator;

namespace detail
{
/** dst (+)= w * src over whole column blocks, without touching the heap.

    Small weight matrices (every shipped model) use Eigen's coefficient-based
    product, which needs no workspace. Larger ones go through the blocked
    product in slices of columns narrow enough that its packing buffers stay on
    the stack.
*/
template <typename Dst, typename W, typename Src>
inline void product(Dst&& dst, const W& w, const Src& src, bool accumulate) noexcept
{
    constexpr Eigen::Index kSmall = 32;
    constexpr Eigen::Index kSlice = 32;
    if (w.rows() <= kSmall && w.cols() <= kSmall)
    {
        if (accumulate)
            dst.noalias() += w.lazyProduct(src);
        else
            dst.noalias() = w.lazyProduct(src);
        return;
    }
    const Eigen::Index cols = src.cols();
    for (Eigen::Index c = 0; c < cols; c += kSlice)
    {
        const Eigen::Index n = std::min(kSlice, cols - c);
        if (accumulate)
            dst.middleCols(c, n).noalias() += w * src.middleCols(c, n);
        else
            dst.middleCols(c, n).noalias() = w * src.middleCols(c, n);
    }
}
} // namespace detail
} // namespace nam
