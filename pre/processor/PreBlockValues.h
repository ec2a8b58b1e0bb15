#pragma once

#include <algorithm>

namespace rezazu::pre
{
/** S(t) = t t (3 - 2 t) of t clamped to 0..1. */
inline float smoothstep01(float t) noexcept
{
    const float x = std::clamp(t, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

/** The values the PRE's main block computes once per sub-block and all its
    steps use. */
struct BlockValues
{
    int character = 0;           ///< choice index played this block
    int internal = 0;            ///< its DSP variant
    int quality = 1;             ///< 0 ECO, 1 NORMAL, 2 HIGH
    float headroomFactor = 0.0f; ///< 1 - min(headroom, 24)/24
    float texture = 100.0f;      ///< percent, 0..150
    float mix = 1.0f;            ///< 0..1
    float outputDb = 0.0f;
    bool alive = true;
    float inputDb = 0.0f;   ///< the input smoother after the input loop
    float inputPush = 0.0f; ///< 0.2 S((inputDb - 12)/12)
    float inputPeak = 0.0f;
    float activity = 0.0f;
};
} // namespace rezazu::pre
