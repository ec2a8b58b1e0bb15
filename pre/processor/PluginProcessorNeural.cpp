// The neural path of the main block, the quality choice and the character
// switch (audio thread: no locks, no allocation, no file I/O).
#include "PluginProcessor.h"
#include "bus/common/StageMath.h"
#include "pre/dsp/CorrectionKernel.h"
#include "pre/dsp/PreMeters.h"

#include <cmath>

namespace
{
using rezazu::pre::smoothstep01;

/** Per internal character: neural input gain base and span (dB), make-up. */
struct NeuralConstants
{
    float base, span, makeUp;
};

constexpr std::array<NeuralConstants, 8> neuralConstants{{
    {-12.0f, 14.0f, 2.0f},     // API 512c
    {-18.0f, 9.0f, 1.88318f},  // 1073
    {-12.0f, 14.0f, 4.29027f}, // A-Designs P1 Unit 2
    {-12.0f, 12.0f, 3.221f},   // Electrodyne 2501
    {-12.0f, 14.0f, 2.1451f},  // Great River
    {-12.0f, 14.0f, 2.53803f}, // Transformer pair
    {-12.0f, 14.0f, 2.85794f}, // Focusrite Red 1
    {-12.0f, 14.0f, 3.75944f}, // SSL 4000
}};

/** Blend scale v and side weight w of a character for the block. */
struct BlendWeights
{
    float v, w;
};

BlendWeights blendWeights(int internal, float h, float inputDb) noexcept
{
    const float s = std::clamp((inputDb - 12.0f) / 12.0f, 0.0f, 1.0f);
    const float m = std::max(smoothstep01(4.0f * (h - 0.75f)), smoothstep01(smoothstep01(s)));
    switch (internal)
    {
        case 0:
            return {0.2f, 0.2f};
        case 1:
            return {0.25f + 0.2f * smoothstep01((h - 0.15f) / 0.85f), 0.0f};
        case 2:
            return {1.0f - 0.68f * m, 0.0f};
        case 3:
            return {0.2f, 0.0f};
        case 4:
            return {1.0f - 0.68f * m, 1.0f - 0.68f * m};
        case 5:
            return {1.0f - 0.68f * m, 0.55f};
        case 6:
            return {0.7f * (1.0f - 0.52f * m), 0.0f};
        default:
            return {1.0f - 0.68f * m, 0.22f};
    }
}

float finiteOr0(float x) noexcept
{
    return std::isfinite(x) ? x : 0.0f;
}

/** The neural DC blocker z = y - x1 + R z1 per channel, in place; both
    channels' recursions run side by side. */
void blockNeuralDc(float* const* x, int c, int n, float R, std::array<std::array<float, 2>, 2>& state) noexcept
{
    if (c == 2)
    {
        float x0 = state[0][0], z0 = state[0][1], x1 = state[1][0], z1 = state[1][1];
        float* a = x[0];
        float* b = x[1];
        for (int i = 0; i < n; ++i)
        {
            const float ya = a[i], yb = b[i];
            z0 = ya - x0 + R * z0;
            z1 = yb - x1 + R * z1;
            x0 = ya;
            x1 = yb;
            a[i] = z0;
            b[i] = z1;
        }
        state[0] = {x0, z0};
        state[1] = {x1, z1};
        return;
    }
    for (int ch = 0; ch < c; ++ch)
    {
        float xp = state[(size_t) ch][0], zp = state[(size_t) ch][1];
        float* d = x[ch];
        for (int i = 0; i < n; ++i)
        {
            const float y = d[i];
            zp = y - xp + R * zp;
            xp = y;
            d[i] = zp;
        }
        state[(size_t) ch] = {xp, zp};
    }
}
} // namespace

void RozuraZurAudioProcessor::chooseCharacter(int r) noexcept
{
    // K1.
    if (currentCharacter < 0 || !hasProcessed)
    {
        currentCharacter = pendingCharacter = r;
        switchGain = 1.0f;
        switchDirection = 0;
        return;
    }
    pendingCharacter = r;
    if (switchGain <= 0.000001f && r != currentCharacter)
    {
        // Switched at the reference: whatever the old character's neural
        // path was doing is not heard.
        currentCharacter = r;
        // The new character's models start from their prewarmed idle state,
        // not from audio of the last time they ran.
        if (neuralModels.loadState(r) == rezazu::pre::PreNeuralModels::ready)
            neuralModels.restart(r);
        switchGain = 0.0f;
        switchHold = 2 * getLatencySamples();
        switchDirection = 1;
        neuralFailureRamp = false;
    }
    else if (r != currentCharacter)
        switchDirection = -1;
    else if (switchGain < 1.0f)
        switchDirection = 1;
}

void RozuraZurAudioProcessor::applyCharacterFade(juce::AudioBuffer<float>& buffer, int c, int n) noexcept
{
    // K2.
    if (switchDirection == 0 && switchGain >= 1.0f)
        return;
    for (int i = 0; i < n; ++i)
    {
        const float e = smoothstep01(switchGain);
        for (int ch = 0; ch < c; ++ch)
        {
            const float ref = referenceBuffer.getSample(ch, i);
            float* x = buffer.getWritePointer(ch, i);
            *x = finiteOr0(ref + e * (*x - ref));
        }
        if (switchDirection < 0)
        {
            switchGain = std::max(switchGain - switchStep, 0.0f);
            if (switchGain <= 0.0f)
                switchDirection = 0;
        }
        else if (switchDirection > 0)
        {
            if (switchHold > 0)
                --switchHold;
            else
            {
                switchGain = std::min(switchGain + switchStep, 1.0f);
                if (switchGain >= 1.0f)
                    switchDirection = 0;
            }
        }
    }
}

bool RozuraZurAudioProcessor::decideNeuralPath(const juce::AudioBuffer<float>& buffer, int c, int n,
                                               int quality) noexcept
{
    // N1. A character that failed while running stays off, its blend
    // ramping out over the bypassed model.
    const int character = currentCharacter;
    const bool on = !neuralFailureRamp && quality != 0 && neuralModels.isUsable(character);

    // N2.
    if (neuralActive && !on)
        neuralHold = neuralFailureRamp ? 0 : (int) std::lround(0.35 * preparedSampleRate);
    if (on)
        neuralHold = 0;
    neuralActive = on;
    neuralBlend.setTargetValue(on ? 1.0f : 0.0f);
    // An offline render starts at the target, whether the host prepared
    // before it or went offline straight from playing in real time; later
    // changes ramp as in real time, so a quality automated during a bounce
    // never clicks.
    if (offline && offlineRenderStarts && !neuralFailureRamp)
        neuralBlend.setCurrentAndTargetValue(on ? 1.0f : 0.0f);
    if (offline)
        offlineRenderStarts = false;

    // N3.
    const bool blending = neuralBlend.getCurrentValue() > 0.0001f;
    if (neuralFailureRamp && !blending)
        neuralFailureRamp = false;
    if (!on && !blending && neuralHold < 1)
    {
        neuralBlend.skip(n);
        return false;
    }
    neuralBuffer.setSize(c, n, false, false, true);
    if ((on || blending) && !buffer.hasBeenCleared())
        for (int ch = 0; ch < c; ++ch)
            neuralBuffer.copyFrom(ch, 0, buffer, ch, 0, n);
    else
        neuralBuffer.clear();
    return true;
}

float RozuraZurAudioProcessor::runNeuralPath(juce::AudioBuffer<float>& buffer, int c, int n,
                                             const BlockValues& v) noexcept
{
    const auto& k = neuralConstants[(size_t) v.internal];
    const int character = v.character;

    // N4. Input level.
    const float gainDb = k.base + k.span * (v.headroomFactor - 0.15f) + 0.025f * (v.texture - 100.0f);
    const float g = gainDb > -100.0f ? std::pow(10.0f, gainDb / 20.0f) : 0.0f;
    // N5. Soft limit towards 1.35 (the samples above 1 are rare: they get a
    // second pass).
    for (int ch = 0; ch < c; ++ch)
    {
        float* x = neuralBuffer.getWritePointer(ch);
        bool over = false;
        for (int i = 0; i < n; ++i)
        {
            x[i] *= g;
            over |= std::abs(x[i]) > 1.0f;
        }
        if (over)
            for (int i = 0; i < n; ++i)
            {
                const float y = x[i];
                const float a = std::abs(y);
                x[i] = a > 1.0f ? std::copysign(1.0f + 0.35f * std::tanh((a - 1.0f) / 0.35f), y) : y;
            }
    }

    // The model input, delayed like the model, stands in for the model's
    // output while a failed model's blend ramps out.
    for (int ch = 0; ch < c; ++ch)
        neuralBypassDelay.process(ch, neuralBuffer.getReadPointer(ch), neuralBypass.getWritePointer(ch), n);

    // N6. The model in the block's quality.
    if (!neuralFailureRamp)
    {
        if (!neuralModels.isUsable(character))
        {
            // N-F: no model for this character (it failed to load); the
            // character switch's fade covers the blend's change.
            neuralHold = 0;
            neuralBlend.skip(n);
            return 0.0f;
        }
        if (!neuralModels.process(character, neuralBuffer, c, n, v.quality, offline))
        {
            // A model that fails while running: the character counts as
            // failed and its blend ramps out over the bypassed model.
            neuralModels.markFailed(character);
            neuralFailureRamp = true;
            neuralActive = false;
            neuralHold = 0;
            neuralBlend.setTargetValue(0.0f);
        }
    }
    if (neuralFailureRamp)
        for (int ch = 0; ch < c; ++ch)
        {
            const float* b = neuralBypass.getReadPointer(ch);
            float* x = neuralBuffer.getWritePointer(ch);
            for (int i = 0; i < n; ++i)
                x[i] = b[i] / k.makeUp;
        }

    // N7. Make-up and DC blocker.
    for (int ch = 0; ch < c; ++ch)
    {
        float f = 1.0f;
        if (v.internal == 5)
            f = ch == 0 ? 1.0046158f : 0.9954054f;
        const float scale = f * k.makeUp / g;
        float* x = neuralBuffer.getWritePointer(ch);
        rezazu::dsp::zeroNonFinite(x, n);
        juce::FloatVectorOperations::multiply(x, scale, n);
    }
    blockNeuralDc(neuralBuffer.getArrayOfWritePointers(), c, n, analogue.analogueCoefficients.hostDcBlocker,
                  neuralDcState);
    for (int ch = 0; ch < c; ++ch)
        rezazu::dsp::zeroNonFinite(neuralBuffer.getWritePointer(ch), n);

    // N8. The analogue path's response.
    filterNeuralPath(c, n, v.internal);

    // N9. Blend: the blend's value and the side weight per sample first (one
    // step of the blend per sample), then each channel in one pass.
    const auto weights = blendWeights(v.internal, v.headroomFactor, v.inputDb);
    float* blend = blendRamp.getWritePointer(0);
    float* sideWeight = blendRamp.getWritePointer(1);
    if (neuralBlend.isSmoothing())
        for (int i = 0; i < n; ++i)
            blend[i] = std::clamp(neuralBlend.getNextValue(), 0.0f, 1.0f);
    else
        std::fill(blend, blend + n, std::clamp(neuralBlend.getTargetValue(), 0.0f, 1.0f));
    for (int i = 0; i < n; ++i)
        sideWeight[i] = blend[i] * blend[i] * weights.w;
    float activity = 0.0f;
    for (int ch = 0; ch < c; ++ch)
    {
        const float* a = buffer.getReadPointer(ch);
        float* q = neuralBuffer.getWritePointer(ch); // becomes the blended signal
        if (sideActive)
        {
            const float* side = sideBuffer.getReadPointer(ch);
            for (int i = 0; i < n; ++i)
                q[i] = a[i] + (q[i] - a[i]) * weights.v * blend[i] + sideWeight[i] * side[i];
        }
        else
            for (int i = 0; i < n; ++i)
                q[i] = a[i] + (q[i] - a[i]) * weights.v * blend[i] + sideWeight[i] * 0.0f;
        rezazu::dsp::zeroNonFinite(q, n);
        activity = std::max(activity, rezazu::pre::largestDifference(q, a, n));
        buffer.copyFrom(ch, 0, q, n);
    }
    if (!neuralActive && neuralBlend.getCurrentValue() <= 0.0001f)
        neuralHold = std::max(neuralHold - n, 0);
    return activity;
}

void RozuraZurAudioProcessor::filterNeuralPath(int c, int n, int internal) noexcept
{
    if (internal == 2)
    {
        // A-Designs P1 Unit 2: the oversampler's latency only.
        if (!kernelBypassActive)
            oversamplerLatencyDelay.reset();
        kernelBypassActive = true;
        for (int ch = 0; ch < c; ++ch)
        {
            float* x = neuralBuffer.getWritePointer(ch);
            oversamplerLatencyDelay.process(ch, x, n);
            rezazu::dsp::zeroNonFinite(x, n);
        }
        return;
    }
    kernelBypassActive = false;

    // y[t] = sum_j h[j] x[t - j]: the history's 255 samples, then the block.
    constexpr int taps = 256;
    for (int ch = 0; ch < c; ++ch)
    {
        float* history = kernelHistory.getWritePointer(ch);
        float* x = neuralBuffer.getWritePointer(ch);
        std::copy(x, x + n, history + taps - 1);
        rezazu::pre::correlate256(oversamplerResponseKernel.data(), history, x, n);
        std::copy(history + n, history + n + taps - 1, history);
    }
}
