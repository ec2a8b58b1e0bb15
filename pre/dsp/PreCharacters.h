#pragma once

#include <array>
#include <cstddef>

namespace rezazu::pre
{
/** The PRE's characters. The "model" choice index 0..7 ("12", "TR", "GR",
    "P1", "73", "25", "RED", "4K") names a character wherever the user or the
    console sees it; the internal index selects the per-character DSP variant
    and every per-character table:
    0 API 512c, 1 1073, 2 A-Designs P1 Unit 2, 3 Electrodyne 2501,
    4 Great River, 5 Transformer pair, 6 Focusrite Red 1, 7 SSL 4000. */
inline constexpr int characterCount = 8;
inline constexpr std::array<int, characterCount> modelChoiceToInternal{0, 5, 4, 2, 1, 3, 6, 7};

/** The internal index of a choice index; out-of-range choices are clamped. */
constexpr int internalCharacterOf(int choice) noexcept
{
    return modelChoiceToInternal[(std::size_t)(choice < 0 ? 0 : (choice > 7 ? 7 : choice))];
}

/** The internal index of the Transformer pair, the one character that drives
    its own transformer model instead of the shared skeleton. */
inline constexpr int transformerPair = 5;

/** The characters whose analogue stage delivers a side value, the pure
    harmonic part: API 512c, Great River, Transformer pair and SSL 4000. */
constexpr bool characterHasSideValue(int internal) noexcept
{
    return internal == 0 || internal == 4 || internal == 5 || internal == 7;
}

/** Constants of a character's analogue stage, indexed by internal index:
    gain reduction law (k1 P + k0 dB), start of the top-saturation region b0
    and its low-band weight ks, and the saturator's steepness a, bias beta and
    symmetric/asymmetric blend m. The Transformer pair has its own gain law and
    weight (k1, k0 and ks unused). */
struct CharacterShape
{
    float k1, k0;
    float b0, ks;
    float a, beta, m;
};

inline constexpr std::array<CharacterShape, characterCount> characterShapes{{
    {1.763f, 0.07f, 0.91f, 0.3f, 2.55f, 0.015f, 0.16f},   // 0 API 512c
    {0.883f, 0.049f, 0.86f, 0.72f, 3.25f, 0.065f, 0.48f}, // 1 1073
    {0.384f, 0.066f, 0.88f, 0.58f, 2.4f, 0.09f, 0.58f},   // 2 A-Designs P1 Unit 2
    {1.03f, 0.14f, 0.87f, 0.44f, 3.55f, 0.035f, 0.3f},    // 3 Electrodyne 2501
    {0.266f, 0.09f, 0.83f, 0.68f, 2.05f, 0.075f, 0.42f},  // 4 Great River
    {0.0f, 0.0f, 0.84f, 0.0f, 2.8f, 0.02f, 0.22f},        // 5 Transformer pair
    {0.18f, 0.1995f, 0.95f, 0.76f, 1.65f, 0.018f, 0.12f}, // 6 Focusrite Red 1
    {0.72f, 0.2796f, 0.89f, 0.08f, 4.1f, 0.01f, 0.08f},   // 7 SSL 4000
}};
} // namespace rezazu::pre
