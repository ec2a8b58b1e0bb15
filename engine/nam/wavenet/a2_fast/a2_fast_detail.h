#pragma once

// Helpers of the A2 model's two sources (weights and processing; history
// storage and prewarm).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace nam::wavenet::a2_fast::detail
{
// Kernels may read up to this many floats past the end of any weight,
// scratch or ring array (and discard what they read there).
inline constexpr std::size_t kPadding = 8;

// Every array of the history block starts on a 64-byte boundary.
inline constexpr std::size_t kAlignFloats = 16;

inline std::vector<float> padded(std::size_t count)
{
    return std::vector<float>(count + kPadding, 0.0f);
}

inline std::size_t aligned(std::size_t floats)
{
    return (floats + kAlignFloats - 1) / kAlignFloats * kAlignFloats;
}

inline float* alignedStart(std::vector<float>& block)
{
    const auto address = reinterpret_cast<std::uintptr_t>(block.data());
    const auto misalignment = address % (kAlignFloats * sizeof(float));
    return block.data() + (misalignment == 0 ? 0 : (kAlignFloats * sizeof(float) - misalignment) / sizeof(float));
}

inline int nextPowerOfTwo(int atLeast)
{
    int size = 1;
    while (size < atLeast)
        size <<= 1;
    return size;
}

/** Writes count copies of one C-float frame: the frame once, then the part
    already written is copied onward in doubling steps (a few large copies
    rather than many small ones). */
template <int C>
void fillFrames(float* destination, int count, const float* frame) noexcept
{
    if (count < 1)
        return;
    std::memcpy(destination, frame, sizeof(float) * C);
    for (int done = 1; done < count;)
    {
        const int chunk = std::min(done, count - done);
        std::memcpy(destination + (std::size_t) done * C, destination, sizeof(float) * C * (std::size_t) chunk);
        done += chunk;
    }
}

inline std::uint32_t bitsOf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace nam::wavenet::a2_fast::detail
