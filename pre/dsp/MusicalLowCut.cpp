/*
 * Runs a low-cut filter as two cascaded sections per channel and hides configuration jumps behind
 * a decaying offset. A block first turns its parameters into a target, then redesigns at once if
 * the on state or slope changed. After that it takes one of three paths: untouched bypass, a fast
 * settled loop, or a per-sample loop that glides the frequency and decays the offset. The three
 * paths share the last output and the countdown, so a later block can pick up where any of them
 * stopped. prepare() must come first, because it derives the decay and glide factors from the
 * sample rate.
 */
#include "pre/dsp/MusicalLowCut.h"

#include <algorithm>
#include <cmath>

namespace rezazu::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

float clean(float x) noexcept
{
    return std::isfinite(x) ? x : 0.0f;
}

// The order matters: out uses the old s1, and s1 takes the old s2 before s2 is overwritten.
float runSection(MusicalLowCut::Section& s, float in) noexcept
{
    const float out = s.b0 * in + s.s1;
    s.s1 = s.b1 * in - s.a1 * out + s.s2;
    s.s2 = s.b2 * in - s.a2 * out;
    return out;
}
} // namespace

void MusicalLowCut::prepare(double newSampleRate, int numChannels) noexcept
{
    // The finite test comes first because std::max would hand a NaN first argument straight back.
    // The 8 kHz floor keeps the highest design frequency, 1.45 * 400 = 580 Hz, far below half the
    // rate.
    sampleRate = std::isfinite(newSampleRate) ? std::max(newSampleRate, 8000.0) : 48000.0;
    channels = std::clamp(numChannels, 1, 2);
    // One factor per sample, the other per 16-sample glide step. At 48 kHz they are exp(-1 / 864),
    // about 0.99884, and 1 - exp(-16 / 1056), about 0.01504.
    offsetDecay = (float) std::exp(-1.0 / (0.018 * sampleRate));
    glideCoefficient = (float) (1.0 - std::exp(-16.0 / (0.022 * sampleRate)));
    for (auto& channel : sections)
        for (auto& s : channel)
            s.s1 = s.s2 = 0.0f;
    lastOutput = {};
    offset = {};
    currentFrequency = targetFrequency;
    logFrequency = std::log((double) targetFrequency);
    // No clamped slope equals -1, so the next process() call is certain to enter the
    // reconfiguration branch, even if the filter stays off.
    slope = -1;
    enabled = initialised = capture = false;
    glideCountdown = 0;
}

void MusicalLowCut::applyFilterCoefficients(float frequency, bool keepState) noexcept
{
    const double fs = sampleRate;
    Section first, second;
    if (slope == 0)
    {
        // Bilinear first-order high-pass: b0 + b1 = 0 blocks DC, and b2 and a2 keep their zero
        // defaults. For 50 Hz at 48 kHz, r is about 0.00327, b0 0.99674 and a1 -0.99348.
        const double r = std::tan(pi * frequency / fs);
        const double a = 1.0 / (r + 1.0);
        first.b0 = (float) a;
        first.b1 = (float) -a;
        first.a1 = (float) ((r - 1.0) * a);

        // Peaking bell with 2Q = 1.7. Its centre gain is the square of `gain`, about 1.1885 or
        // +1.5 dB, and numerator and denominator share the same middle coefficient.
        const double w = 2.0 * pi * (double) (1.45f * frequency) / fs;
        const double alpha = std::sin(w) / 1.7;
        const double gain = 1.0901844923851276; // 10^(1.5 / 40)
        const double a0 = 1.0 + alpha / gain;
        second.b0 = (float) ((1.0 + alpha * gain) / a0);
        second.b1 = (float) (-2.0 * std::cos(w) / a0);
        second.b2 = (float) ((1.0 - alpha * gain) / a0);
        second.a1 = second.b1;
        second.a2 = (float) ((1.0 - alpha / gain) / a0);
    }
    else
    {
        // `second` stays at its defaults here, b0 = 1 and the rest 0, so the cascade's second
        // stage passes the signal through unchanged.
        const bool bessel = slope == 2;
        const double q = bessel ? (double) 0.57735026f : (double) 1.05f;
        const double f = bessel ? (double) (0.7861514f * frequency) : (double) frequency;
        const double r = std::tan(pi * f / fs);
        const double t = 1.0 / (r * r + r / q + 1.0);
        first.b0 = (float) t;
        first.b1 = (float) (-2.0 * t);
        first.b2 = (float) t;
        first.a1 = (float) (2.0 * (r * r - 1.0) * t);
        first.a2 = (float) ((r * r - r / q + 1.0) * t);
    }

    for (auto& channel : sections)
    {
        // The copies are taken before the assignments, which would otherwise replace the running
        // memories with the zeros of the new designs.
        const Section kept[2] = {channel[0], channel[1]};
        channel[0] = first;
        channel[1] = second;
        if (keepState)
            for (int i = 0; i < 2; ++i)
            {
                channel[(size_t) i].s1 = kept[i].s1;
                channel[(size_t) i].s2 = kept[i].s2;
            }
    }
}

void MusicalLowCut::advanceGlideCountdown(int n) noexcept
{
    // Per sample: a countdown at or below 0 restarts at 15, else it counts
    // down by one.
    if (n <= 0)
        return;
    if (glideCountdown >= n)
        glideCountdown -= n;
    else
        glideCountdown = 15 - (n - std::max(glideCountdown, 0) - 1) % 16;
}

void MusicalLowCut::filterSettled(float* x, int n, int k) noexcept
{
    auto& bank = sections[(size_t) k];
    Section first = bank[0], second = bank[1];
    float last = lastOutput[(size_t) k];
    float off = offset[(size_t) k]; // below 1e-7 in magnitude: it only decays to 0
    for (int i = 0; i < n; ++i)
    {
        float y = runSection(second, runSection(first, clean(x[i])));
        if (!std::isfinite(y))
        {
            // An overflow inside the sections: start them afresh.
            first.s1 = first.s2 = second.s1 = second.s2 = 0.0f;
            y = 0.0f;
        }
        // Adds and decays the offset exactly as the per-sample loop in process() does, so moving
        // between the two paths does not change the arithmetic.
        const float out = clean(y + off);
        x[i] = out;
        last = out;
        off *= offsetDecay;
        if (std::abs(off) < 1.0e-9f)
            off = 0.0f;
    }
    // Just the memories go back; the coefficients were read and never changed in the loop.
    bank[0].s1 = first.s1;
    bank[0].s2 = first.s2;
    bank[1].s1 = second.s1;
    bank[1].s2 = second.s2;
    lastOutput[(size_t) k] = last;
    offset[(size_t) k] = off;
}

void MusicalLowCut::process(float* const* channelData, int numChannels, int numSamples, float enabledParam,
                            float frequencyParam, int legacyIndex, int slopeIndex) noexcept
{
    const int c = std::clamp(std::min(numChannels, channels), 0, 2);
    const int n = std::max(numSamples, 0);

    // Requests.
    const int legacy = std::clamp(legacyIndex, 0, (int) lowCutHz.size() - 1);
    const int newSlope = std::clamp(slopeIndex, 0, 2);
    const bool useFrequency = enabledParam > 0.5f;
    const bool on = legacy > 0 || useFrequency;
    const float frequency = useFrequency ? frequencyParam : lowCutHz[(size_t) legacy];
    requestedEnabled = on;
    // std::clamp would let NaN through, so a non-finite request is replaced by 50 Hz before it can
    // reach the logarithm or the design.
    targetFrequency = std::isfinite(frequency) ? std::clamp(frequency, 20.0f, 400.0f) : 50.0f;
    requestedSlope = newSlope;

    // A switch on or off, or a new slope: redesign (when on), bridge the jump.
    if (on != enabled || newSlope != slope)
    {
        const bool wasInitialised = initialised;
        if (on)
        {
            // Jumps to the target without a glide. The slope must be set before the design call,
            // which reads it to choose the filter type.
            currentFrequency = targetFrequency;
            logFrequency = std::log((double) targetFrequency);
            slope = newSlope;
            applyFilterCoefficients(targetFrequency, false);
        }
        enabled = on;
        slope = newSlope;
        initialised = true;
        capture = wasInitialised;
    }

    const bool offsetLeft = std::abs(offset[0]) >= 1.0e-7f || std::abs(offset[1]) >= 1.0e-7f;
    if (!enabled && !capture && !offsetLeft)
    {
        // The input is also the output here. Remembering its last sample gives a later switch-on a
        // level to bridge from.
        if (n > 0)
            for (int k = 0; k < c; ++k)
                lastOutput[(size_t) k] = clean(channelData[k][n - 1]);
        return;
    }

    const double target = std::log((double) targetFrequency);
    if (enabled && !capture && !offsetLeft && !(std::abs(target - logFrequency) > 1.0e-6))
    {
        // Settled: no glide step, no bridge, the coefficients fixed for the
        // block. The sections run from locals.
        advanceGlideCountdown(n);
        for (int k = 0; k < c; ++k)
            filterSettled(channelData[k], n, k);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        if (enabled && glideCountdown-- <= 0)
        {
            glideCountdown = 15;
            if (std::abs(target - logFrequency) > 1.0e-6)
            {
                // Moves a fixed fraction of the remaining log distance. From 50 to 100 Hz at 48
                // kHz the first step covers 0.01504 of 0.6931 and lands near 50.52 Hz.
                logFrequency += (target - logFrequency) * (double) glideCoefficient;
                // Snapping makes the equality test below succeed, so the design ends on the exact
                // target and the next block can use the settled path.
                if (std::abs(target - logFrequency) <= 1.0e-5)
                    logFrequency = target;
                currentFrequency = logFrequency == target ? targetFrequency : (float) std::exp(logFrequency);
                applyFilterCoefficients(currentFrequency, true);
            }
        }

        for (int k = 0; k < c; ++k)
        {
            const float x = clean(channelData[k][i]);
            auto& bank = sections[(size_t) k];
            float y = enabled ? runSection(bank[1], runSection(bank[0], x)) : x;
            if (!std::isfinite(y))
            {
                // An overflow inside the sections: start them afresh rather
                // than keep memories that would silence the channel for good.
                for (auto& s : bank)
                    s.s1 = s.s2 = 0.0f;
                y = 0.0f;
            }
            auto& o = offset[(size_t) k];
            // Makes the first output after a change equal the previous one: with a last output of
            // 0.5 and y = 0.2, the offset is 0.3 and the sum 0.5 again.
            if (capture)
                o = lastOutput[(size_t) k] - y;
            const float out = clean(y + o);
            channelData[k][i] = out;
            lastOutput[(size_t) k] = out;
            o *= offsetDecay;
            if (std::abs(o) < 1.0e-9f)
                o = 0.0f;
        }
        // Cleared after the channel loop, so both channels capture on the same sample. An empty
        // block leaves the request pending for the next one.
        capture = false;
    }
}
} // namespace rezazu::dsp
