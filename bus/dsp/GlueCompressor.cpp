/*
 * Compresses a block in place, in runs of at most 64 samples, so that the logarithms, sines,
 * powers and tanh can be computed for a whole run at once. Each run goes from the linked detector
 * to a reduction in dB, from there to smoothed gain and make-up, and finally to a tanh path mixed
 * with the input. Envelope, gain, make-up, filter states and the alive clock carry over between
 * calls, so prepare() must come first and blocks must arrive in stream order.
 */
#include "bus/dsp/GlueCompressor.h"

#include "bus/common/StageMath.h"
#include "bus/dsp/VectorMath.h"

#include <algorithm>

#include <cmath>

namespace rezazu::bus
{
using rezazu::dsp::busSample;
using rezazu::dsp::finiteOrZero;
using rezazu::dsp::smoothStep01;

namespace
{
// Everything that depends on the GLUE value alone, kept together so that a steady setting needs no
// pow or tanh per sample. tg is the tanh of the drive g1 and later scales the saturated path so
// that an input of 1 at unity gain comes out as 1.
struct GlueCurve
{
    float g1 = 1, p72 = 0, p90 = 0, tg = 0;

    static GlueCurve at(float gl) noexcept
    {
        GlueCurve v;
        v.g1 = 1.0f + 1.15f * gl;
        v.p72 = std::pow(gl, 0.72f);
        v.p90 = std::pow(gl, 0.9f);
        v.tg = std::tanh(v.g1);
        return v;
    }
};

struct CharacterTimes
{
    float attack, release, thresholdBase, slope, makeUpWeight;
    float c;

    // Ceiling of the reduction in dB. Both branches give 14 x p90 + 8 x shape at c = 1, so a
    // moving character causes no jump; keep them equal there when changing a constant.
    float limit(float p90, float shape) const noexcept
    {
        return c <= 1.0f ? (11.0f + 3.0f * c) * p90 + shape * (7.0f + c)
                         : (14.0f - 4.0f * (c - 1.0f)) * p90 + shape * (8.0f - 2.0f * (c - 1.0f));
    }

    // Two linear segments that meet at c = 1 with 6 ms attack, 180 ms release, -22 dB, slope 0.72
    // and make-up 1.2.
    static CharacterTimes at(float c) noexcept
    {
        if (c <= 1.0f)
            return {0.01f - 0.004f * c, 0.28f - 0.1f * c, -20.0f - 2.0f * c, 0.62f + 0.1f * c, 1.0f + 0.2f * c, c};
        const float d = c - 1.0f;
        return {0.006f - 0.0045f * d, 0.18f - 0.08f * d, -22.0f + 4.0f * d, 0.72f - 0.16f * d, 1.2f - 0.3f * d, c};
    }
};
} // namespace

void GlueCompressor::prepare(double sampleRate, float glue) noexcept
{
    fs = rezazu::dsp::usableSampleRate(sampleRate);
    glueSmoother.reset(fs, 0.1);
    glueSmoother.setCurrentAndTargetValue(std::isfinite(glue) ? juce::jlimit(0.0f, 1.0f, glue) : 0.0f);
    // Largest change per sample that lets the alive amount move by 1 in 50 ms, which is 1/2400 at
    // 48 kHz.
    aliveStep = 1.0 / (0.05 * fs);
    reset();
}

void GlueCompressor::reset() noexcept
{
    lowStates[0] = lowStates[1] = 0.0f;
    envelope = 0.0f;
    gain = 1.0f;
    makeUp = 1.0f;
    aliveAmount = 1.0;
    aliveTarget = 1.0;
    aliveTime = 0.0;
    glueSmoother.setCurrentAndTargetValue(glueSmoother.getTargetValue());
}

void GlueCompressor::setGlue(float glue) noexcept
{
    rezazu::dsp::setTargetUnlessEqual(glueSmoother, std::isfinite(glue) ? juce::jlimit(0.0f, 1.0f, glue) : 0.0f);
}

GlueReduction GlueCompressor::process(juce::dsp::AudioBlock<float> block, const GlueInputs& in) noexcept
{
    const int channels = juce::jmin((int) block.getNumChannels(), 2);
    const int n = (int) block.getNumSamples();
    GlueReduction result;
    if (channels < 1 || n < 1)
        return result;

    float* left = block.getChannelPointer(0);
    float* right = channels > 1 ? block.getChannelPointer(1) : nullptr;

    const float c = std::isfinite(in.character) ? juce::jlimit(0.0f, 2.0f, in.character) : 0.0f;
    const float load = std::isfinite(in.effectiveLoad) ? juce::jlimit(0.0f, 1.0f, in.effectiveLoad) : 0.0f;
    const auto times = CharacterTimes::at(c);

    const double attackCoeff = std::exp(-1.0 / (fs * (double) times.attack));
    const double releaseCoeff = std::exp(-1.0 / (fs * (double) times.release));
    const double gainCoeff = std::exp(-1.0 / (0.00905 * fs));
    const double makeUpCoeff = std::exp(-1.0 / (0.22 * fs));
    const float c120 = std::exp(-juce::MathConstants<float>::twoPi * 120.0f / (float) fs);

    // Alive target and clock.
    const float aliveParam = in.busAliveAmountPercent;
    aliveTarget = std::isfinite(aliveParam) ? juce::jlimit(0.0, 4.0, (double) aliveParam * 0.01) : 1.0;
    const double t0 = aliveTime;
    aliveTime = t0 + (double) n / fs;
    // The wobble makes exactly 71 cycles in 1000 s, so wrapping here keeps its phase. This block
    // still counts from t0, which is not wrapped.
    if (aliveTime >= 1000.0)
        aliveTime = std::fmod(aliveTime, 1000.0);

    // Read once before the loop: the smoother stops reporting a ramp on its last step, yet that
    // sample still needs a new curve.
    const bool ramping = glueSmoother.isSmoothing();
    GlueCurve curve = GlueCurve::at(glueSmoother.getCurrentValue());

    double A = aliveAmount;
    float largest = 0.0f;

    // In runs: the detector sample by sample; the level in dB, the alive
    // wobble, the gain targets and the soft clip's tanh for the whole run
    // (vectorised); gain and make-up smoothing sample by sample; the outputs.
    for (int j0 = 0; j0 < n; j0 += kRun)
    {
        const int m = std::min(kRun, n - j0);
        float shapes[kRun], dsms[kRun], glues[kRun], levels[kRun], grs[kRun], gainTargets[kRun], makeUps[kRun];
        double shapeAs[kRun];
        GlueCurve curves[kRun];

        for (int r = 0; r < m; ++r)
        {
            const int j = j0 + r;
            A += juce::jlimit(-aliveStep, aliveStep, aliveTarget - A);
            // Linear up to 1, then quadratic: an amount of 2 gives 6, and 4 gives 46.
            shapeAs[r] = A <= 1.0 ? A : 1.0 + 5.0 * (A - 1.0) * (A - 1.0);

            const float gl = glueSmoother.getNextValue();
            if (ramping)
                curve = GlueCurve::at(gl);
            curves[r] = curve;
            glues[r] = gl;
            shapes[r] = smoothStep01((gl - 0.68f) / 0.32f);
            dsms[r] = smoothStep01(gl);

            // Detector: the signal minus most of its low band, stereo linked.
            float d = 0.0f;
            {
                const float x = finiteOrZero(left[j]);
                lowStates[0] = x + c120 * (lowStates[0] - x);
                // A steady input settles at 0.18 of its level here, so low frequencies drive the
                // detector far less than the rest.
                d = std::abs(x - 0.82f * lowStates[0]);
            }
            if (right != nullptr)
            {
                const float x = finiteOrZero(right[j]);
                lowStates[1] = x + c120 * (lowStates[1] - x);
                d = std::max(d, std::abs(x - 0.82f * lowStates[1]));
            }

            const double k = d > envelope ? attackCoeff : releaseCoeff;
            envelope = (float) ((double) d + k * ((double) envelope - (double) d));
            levels[r] = envelope;
        }

        // Level in dB (a silent envelope reads -100 dB), reduction.
        float logs[kRun];
        // The 1 only keeps the logarithm finite; the next loop ignores it and uses -100 dB for
        // such samples.
        for (int r = 0; r < m; ++r)
            logs[r] = levels[r] > 0.0f ? levels[r] : 1.0f;
        rezazu::dsp::log10Block(logs, logs, m);
        for (int r = 0; r < m; ++r)
        {
            const float envDb = levels[r] > 0.0f ? std::max(20.0f * logs[r], -100.0f) : -100.0f;
            const float threshold = times.thresholdBase - 12.0f * curves[r].p72 - 8.0f * shapes[r];
            const float over = std::max(envDb - threshold, 0.0f);
            // With c = 1 and GLUE at 1 the threshold is -42 dB. An envelope of -20 dB is 22 dB
            // over, which asks for 1.55 x 22 x 0.72 = 24.6 dB, and the limit holds it at 22.
            grs[r] = std::min((1.0f + 0.55f * shapes[r]) * over * times.slope, times.limit(curves[r].p90, shapes[r]));
        }

        if (in.alive)
        {
            double wobble[kRun];
            for (int r = 0; r < m; ++r)
                wobble[r] = 0.4461061568097506 * (t0 + (double) (j0 + r) / fs);
            rezazu::dsp::sinBlock(wobble, wobble, m);
            // Added after the limit, so the sum may exceed it, and it applies even below the
            // threshold. At full load and an amount of 1 it swings between 0.1 and 0.26 dB.
            for (int r = 0; r < m; ++r)
                grs[r] += (float) ((double) load * shapeAs[r] * (0.1 + 0.16 * (0.5 + 0.5 * wobble[r])));
        }

        // Gain and make-up targets: 10^(-gr / 20) and the make-up in dB as a
        // gain (nothing below -100 dB).
        for (int r = 0; r < m; ++r)
        {
            gainTargets[r] = -grs[r] / 20.0f;
            makeUps[r] = (shapes[r] * times.makeUpWeight + 0.8f * grs[r] * dsms[r]) * 0.05f;
        }
        rezazu::dsp::exp10Block(gainTargets, gainTargets, m);
        rezazu::dsp::exp10Block(makeUps, makeUps, m);

        // Zeroed because samples that pass through never fill their slot, while the tanh runs over
        // the whole run.
        float arguments[2][kRun] = {};
        float inputs[2][kRun];
        float k2s[kRun], nrms[kRun], tgps[kRun], leans[kRun];
        bool through[kRun];

        for (int r = 0; r < m; ++r)
        {
            const int j = j0 + r;
            const float gr = grs[r];
            const float gainTarget = gr < 100.0f ? gainTargets[r] : 0.0f;
            gain = (float) ((double) gainTarget + gainCoeff * ((double) gain - (double) gainTarget));

            const float mkDb = shapes[r] * times.makeUpWeight + 0.8f * gr * dsms[r];
            const float makeUpTarget = mkDb > -100.0f ? makeUps[r] : 0.0f;
            makeUp = (float) ((double) makeUpTarget + makeUpCoeff * ((double) makeUp - (double) makeUpTarget));

            const float gl = glues[r];
            if (gl > 0.0f)
                largest = std::max(largest, 1.0f - gain);

            // At exactly zero GLUE the saturated path is skipped, but detector, gain and make-up
            // have already advanced, so raising GLUE continues from current states. The mix arrays
            // stay unset for these samples and must not be read.
            through[r] = gl == 0.0f;
            if (through[r])
                continue;

            const float G = gain * makeUp;
            k2s[r] = std::min(0.52f * shapes[r] + 0.58f * dsms[r], 1.1f);
            nrms[r] = 1.0f / (1.0f + 0.38f * k2s[r]);
            tgps[r] = std::max(curves[r].tg, 0.001f);
            leans[r] = 0.72f * shapes[r];
            for (int ch = 0; ch < channels; ++ch)
            {
                const float x = finiteOrZero(ch == 0 ? left[j] : right[j]);
                inputs[ch][r] = x;
                arguments[ch][r] = curves[r].g1 * G * x;
            }
        }

        for (int ch = 0; ch < channels; ++ch)
            rezazu::dsp::tanhBlock(arguments[ch], arguments[ch], m);

        for (int ch = 0; ch < channels; ++ch)
        {
            float* x = (ch == 0 ? left : right) + j0;
            for (int r = 0; r < m; ++r)
            {
                if (through[r])
                {
                    x[r] = busSample(x[r]);
                    continue;
                }
                const float t = arguments[ch][r];
                const float u = nrms[r] * (inputs[ch][r] + k2s[r] * t / tgps[r]);
                // At full GLUE with gain and make-up at 1, an input of 1 gives u = 2.1 / 1.418 =
                // 1.48, and the lean of 0.72 towards the saturated value 1 brings it to about
                // 1.13.
                x[r] = busSample(u + leans[r] * (t / tgps[r] - u));
            }
        }
    }

    aliveAmount = A;

    result.reduction = largest;
    result.reductionDb = reductionToDb(largest);
    return result;
}

float GlueCompressor::reductionToDb(float reduction) noexcept
{
    // The floor avoids the logarithm of zero: a full reduction gives -120 dB here and reads as
    // 100. A reduction of 0.5 reads about 6.02 dB.
    const float remainingDb = 20.0f * std::log10(std::max(1.0f - reduction, 1e-6f));
    return remainingDb > -100.0f ? 0.0f - remainingDb : 100.0f;
}
} // namespace rezazu::bus
