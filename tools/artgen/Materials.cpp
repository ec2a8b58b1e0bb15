#include "Materials.h"

namespace artgen
{
namespace
{
inline float smooth(float t) noexcept
{
    return t * t * (3.0f - 2.0f * t);
}
} // namespace

float valueNoise(float x, float y, std::uint32_t seed) noexcept
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = (int) fx, iy = (int) fy;
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const float a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    const float c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    const float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

float fractalNoise(float x, float y, std::uint32_t seed, int octaves) noexcept
{
    float sum = 0, amplitude = 1, norm = 0;
    for (int i = 0; i < octaves; ++i)
    {
        sum += valueNoise(x, y, seed + (std::uint32_t) i * 7919u) * amplitude;
        norm += amplitude;
        x *= 2.03f;
        y *= 2.03f;
        amplitude *= 0.5f;
    }
    return sum / norm;
}

Rgb powderCoat(Rgb base, int x, int y, float px, std::uint32_t seed) noexcept
{
    // A soft mottled cloud. Finer grain would not show at these dark levels
    // and would cost most of the surfaces' file size.
    const float u = (float) x / px, v = (float) y / px;
    return base + fractalNoise(u * 0.018f, v * 0.018f, seed ^ 0x51u, 2) * 0.0065f;
}

Rgb brushed(Rgb base, int x, int y, float px, float depth, std::uint32_t seed) noexcept
{
    // Streaks: noise that is fine across the grain (per design unit / 1.6) and
    // very long along it, in three bands of length.
    const float u = (float) x / px, v = (float) y / px;
    const float fine = valueNoise(u * 0.012f, v * 1.9f, seed);
    const float mid = valueNoise(u * 0.004f, v * 0.7f, seed ^ 0xa5u);
    const float slow = valueNoise(u * 0.0025f, v * 0.06f, seed ^ 0x3cu);
    return base + depth * (fine * 0.45f + mid * 0.35f + slow * 0.2f);
}

Rgb spun(Rgb base, float x, float y, float cx, float cy, float radius, float sheen, std::uint32_t seed) noexcept
{
    const float dx = x - cx, dy = y - cy;
    const float r = std::sqrt(dx * dx + dy * dy) / std::max(radius, 1.0f);
    const float angle = std::atan2(dy, dx);
    // Two bright lobes (light from the top left and its mirror), two dark ones.
    const float lobes = std::cos(2.0f * (angle + 0.785398f));
    const float rings = valueNoise(r * 140.0f, 0.5f, seed) * 0.02f + valueNoise(r * 35.0f, 3.5f, seed) * 0.015f;
    return base + (lobes * sheen * (0.35f + 0.65f * std::min(1.0f, r))) + rings;
}
} // namespace artgen
