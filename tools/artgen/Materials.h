// Seeded noise and the metal finishes of the artwork: powder coat, brushed
// and spun aluminium. Pure functions of the pixel position and a seed.
//
// The finishes keep their grain low and mostly smooth along one direction, so
// that the large surfaces compress well as PNG, and their greys inside the
// band the colour sets recolour (luminance 0.1 to 0.5, chroma below 0.07),
// so the metal takes the user's tint while legends and lamps keep theirs.
#pragma once

#include "Canvas.h"

namespace artgen
{
/** A well-mixed 32-bit hash of a lattice point and a seed. */
inline std::uint32_t hash(int x, int y, std::uint32_t seed) noexcept
{
    std::uint32_t h = seed * 0x9e3779b1u ^ (std::uint32_t) x * 0x85ebca77u ^ (std::uint32_t) y * 0xc2b2ae3du;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

/** Uniform in [-1, 1) for a lattice point. */
inline float lattice(int x, int y, std::uint32_t seed) noexcept
{
    return (float) (hash(x, y, seed) >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

/** Smooth value noise in about [-1, 1], one lattice cell per unit. */
float valueNoise(float x, float y, std::uint32_t seed) noexcept;

/** Sum of `octaves` value-noise layers, each twice as fine and half as strong. */
float fractalNoise(float x, float y, std::uint32_t seed, int octaves) noexcept;

/** Powder-coated steel: a soft mottle over `base`. `px` is the
    pixel size in design units, so the grain has the same look at any scale. */
Rgb powderCoat(Rgb base, int x, int y, float px, std::uint32_t seed) noexcept;

/** Brushed aluminium with horizontal grain: long streaks of `depth` (0..1 of
    full scale) around `base`. */
Rgb brushed(Rgb base, int x, int y, float px, float depth, std::uint32_t seed) noexcept;

/** Spun (turned) aluminium around (cx, cy) in pixels: concentric rings with
    the two-lobed sheen of a turned face lit from the top left. */
Rgb spun(Rgb base, float x, float y, float cx, float cy, float radius, float sheen, std::uint32_t seed) noexcept;
} // namespace artgen
