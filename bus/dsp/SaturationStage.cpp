/*
 * Mixes an oversampled, level-dependent saturation over a delayed dry signal. process() derives
 * one Shape from the controls and cuts the block into pieces the oversampler accepts;
 * processPiece() copies the input, delays the dry, shapes the copy at four times the rate and
 * mixes it back. A modelled supply can sag with the signal, which shapeRun() turns into earlier
 * and lower clipping. Supply, colour and delay states run on between runs and blocks, so samples
 * must arrive in order. setBreathe() chooses the depth of the sag and belongs after prepare() or
 * reset(), which set it to zero.
 */
#include "bus/dsp/SaturationStage.h"

#include "bus/common/StageMath.h"
#include "bus/dsp/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace rezazu::bus
{
using rezazu::dsp::allFinite;
using rezazu::dsp::busSample;
using rezazu::dsp::c01;
using rezazu::dsp::finiteOrZero;
using rezazu::dsp::smoothStep01;

namespace
{
constexpr float breatheDepths[3] = {0.0f, 0.1f, 0.35f};

/** The colour's one-pole over a run, z = z + k (v[j] - z) for each j
    (guarded: non-finite as 0), out[j] = z; returns the last z. */
template <bool guarded>
float colourRun(float z, const float* v, float* out, int m, float k) noexcept
{
    for (int j = 0; j < m; ++j)
    {
        z = z + k * (v[j] - z);
        if constexpr (guarded)
            z = finiteOrZero(z);
        out[j] = z;
    }
    return z;
}

float finiteIn(float x, float lo, float hi) noexcept
{
    return std::isfinite(x) ? juce::jlimit(lo, hi, x) : lo;
}
} // namespace

void SaturationStage::prepare(double sampleRate) noexcept
{
    fs = rezazu::dsp::usableSampleRate(sampleRate);
    const double rate4 = 4.0 * fs;

    r = 48000.0 / fs;
    // The emphasis delay is fs / 48000 samples at the oversampled rate, which keeps it at 1/192000
    // s. 96 kHz gives 2 whole samples, 44.1 kHz gives 0 and a fraction of 0.91875.
    delayWhole = (int) (fs / 48000.0);
    delayFraction = (float) (fs / 48000.0 - delayWhole);
    // A change of depth takes 50 ms, counted in oversampled samples: about 9600 at 48 kHz.
    steps = juce::jmax(1, (int) std::ceil(0.05 * rate4));

    cA = rezazu::dsp::onePoleFromTime(0.055, rate4);
    cR = rezazu::dsp::onePoleFromTime(0.45, rate4);
    cL = rezazu::dsp::onePoleFromTime(0.02, rate4);

    reset();
}

void SaturationStage::reset() noexcept
{
    for (auto& ring : rings)
        std::fill(std::begin(ring), std::end(ring), 0.0f);
    ringPositions[0] = ringPositions[1] = 0;
    colour[0] = colour[1] = 0.0f;

    depth = depthTarget = depthStep = 0.0f;
    countdown = 0;

    supply = envelope = linkSmoothed = 0.0;
    minSag = 1.0f;
}

void SaturationStage::setBreathe(float breatheChoice) noexcept
{
    // A non-finite or non-positive choice selects no breathing, and values above 2 select the
    // deepest setting.
    int index = 0;
    if (std::isfinite(breatheChoice) && breatheChoice > 0.0f)
        index = juce::jmin(2, (int) std::lround(breatheChoice));

    const float target = breatheDepths[index];
    // Only a new target starts a ramp, so repeated calls with the same choice do not restart it. A
    // change in mid-ramp sets off from the depth reached so far.
    if (target != depthTarget)
    {
        depthTarget = target;
        countdown = steps;
        depthStep = (depthTarget - depth) / (float) steps;
    }
}

float SaturationStage::wetMix(float sat, float effectiveLoad) noexcept
{
    // Load alone can also open the wet path: with sat at 0 and load at 1, m is 0.9. Near zero the
    // fixed 0.08 drops out, so with both at 0 just the delayed dry signal remains.
    const float m = std::max(sat, 0.9f * effectiveLoad);
    return c01((m > 1e-5f ? 0.08f : 0.0f) + 0.22f * std::sqrt(std::max(m, 0.0f)) + 0.7f * smoothStep01(m));
}

float SaturationStage::driveMakeUp(float drive) noexcept
{
    return juce::Decibels::decibelsToGain(2.4f * smoothStep01(drive));
}

SaturationStage::Shape SaturationStage::shapeFor(const SaturationInputs& in) const noexcept
{
    Shape s;
    const float drive = finiteIn(in.drive, 0.0f, 1.0f);
    const float load = finiteIn(in.effectiveLoad, 0.0f, 1.0f);
    const float c = finiteIn(in.character, 0.0f, 2.0f);
    // Only the top of the drive range counts as hot: 0.72 gives 0, 0.86 gives 0.5 and 1 gives 1.
    const float hot = c01((drive - 0.72f) / 0.28f);

    s.load = load;
    s.c = c;
    s.sat = c01(0.34f * smoothStep01(hot) + 0.18f * drive);
    s.sLin = c01(s.sat + 0.34f * load);
    s.s = smoothStep01(s.sLin);

    // Both pieces of each curve meet at c = 1, with a at 1.24 and bias at 0.032, so moving the
    // character through 1 makes no jump. Changing a constant on one side means changing the other.
    s.a = c <= 1.0f ? 0.92f + 0.32f * c : 1.24f + 0.34f * (c - 1.0f);
    s.bias = c <= 1.0f ? 0.004f + 0.028f * c : 0.032f - 0.02f * (c - 1.0f);
    s.pre = juce::Decibels::decibelsToGain(16.0f * s.s);
    s.post = juce::Decibels::decibelsToGain(-3.0f * s.s);
    // This is the curve's value for zero input. shapeRun() subtracts it so that the bias makes the
    // curve asymmetric without adding a constant offset.
    s.t0 = std::tanh(s.a * s.bias);
    s.aPrime = std::max(s.a, 0.001f);

    const float k0 = 0.0012f + 0.006f * load;
    // k0 is meant for a 48 kHz host rate; elsewhere 1 - (1 - k0)^r keeps the same decay per
    // second. At 96 kHz, r is 0.5 and a k0 of 0.0012 becomes about 0.0006. expm1 and log1p keep
    // precision for such small values.
    s.k = r == 1.0 ? k0 : (float) -std::expm1(r * std::log1p(-(double) k0));

    // kA and kB are both 0.065 at c = 1, so the two mixing branches of shapeRun() join there.
    s.kA = 0.01f + 0.055f * c;
    s.kB = 0.065f + (c - 1.0f) * (0.52f + 0.18f * s.sLin - 0.065f);
    s.skip = load <= 1e-5f && s.sat <= 1e-5f;
    return s;
}

template <bool withSag>
void SaturationStage::shapeRun(float* const* x, int channels, int m, const float* sag, const Shape& sh) noexcept
{
    // In passes over the run, each sample through the same operations as one
    // sample at a time: the curve and its scaling (vectorised; without a
    // breathing supply the sag is 1, and dividing or scaling by 1 changes
    // nothing), the colour's one-pole (serial, the channels side by side),
    // the delayed input for the emphasis (serial), then the colour
    // polynomial and the mix (vectorised).
    float curve[2][kRun], colours[2][kRun];
    const float a = sh.a, bias = sh.bias, pre = sh.pre, t0 = sh.t0, post = sh.post, aPrime = sh.aPrime;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* in = x[ch];
        float* v = curve[ch];
        for (int j = 0; j < m; ++j)
            v[j] = withSag ? a * (bias + pre * in[j] / sag[j]) : a * (bias + pre * in[j]);
        rezazu::dsp::tanhBlock(v, v, m);
        for (int j = 0; j < m; ++j)
        {
            float g = v[j] - t0;
            if constexpr (withSag)
                g = sag[j] == 1.0f ? g : sag[j] * g;
            v[j] = post * g / aPrime;
        }
    }

    // The colour's one-pole is the run's critical path: both channels side by
    // side and without the non-finite guard, which only matters once a value
    // is not finite; then the channel's run is made again with it.
    const float k = sh.k;
    float last[2] = {colour[0], colour[1]};
    if (channels == 2)
    {
        for (int j = 0; j < m; ++j)
        {
            last[0] = last[0] + k * (curve[0][j] - last[0]);
            last[1] = last[1] + k * (curve[1][j] - last[1]);
            colours[0][j] = last[0];
            colours[1][j] = last[1];
        }
    }
    else
        last[0] = colourRun<false>(last[0], curve[0], colours[0], m, k);
    // colour[ch] still holds the state from before this run, since the loops above worked on
    // copies. That lets the guarded pass start again from the right value; storing last earlier
    // would carry a NaN into it.
    for (int ch = 0; ch < channels; ++ch)
        colour[ch] = allFinite(colours[ch], m) ? last[ch] : colourRun<true>(colour[ch], curve[ch], colours[ch], m, k);

    for (int ch = 0; ch < channels; ++ch)
    {
        float* io = x[ch];
        float delayed[kRun];
        float* ring = rings[ch];
        if (r == 1.0)
        {
            // At 48 kHz the delay is exactly one sample, so ring[0] alone carries the previous
            // run's last input. It has to be read before the store below, and that store has to
            // precede the mix, which overwrites io.
            delayed[0] = ring[0];
            for (int j = 1; j < m; ++j)
                delayed[j] = io[j - 1];
            ring[0] = io[m - 1];
        }
        else
        {
            int w = ringPositions[ch];
            for (int j = 0; j < m; ++j)
            {
                ring[w] = io[j];
                // The index can go negative and the mask wraps it: with w = 0 and a delay of 2, -2
                // & 31 is 30. The mask relies on a ring of 32 entries.
                const int i = w - delayWhole;
                float xd = ring[i & 31];
                if (delayFraction != 0.0f)
                    xd = xd + delayFraction * (ring[(i - 1) & 31] - xd);
                delayed[j] = xd;
                w = (w + 1) & 31;
            }
            ringPositions[ch] = w;
        }

        // The shape's values in locals: the stores to io cannot alias them.
        const float* v = curve[ch];
        const float* z = colours[ch];
        const float c = sh.c, load = sh.load;
        if (c <= 1.0f)
        {
            const float kA = sh.kA;
            for (int j = 0; j < m; ++j)
            {
                const float p0 = 0.025f * z[j];
                const float p1 = 0.018f * z[j] * z[j] + 0.105f * z[j];
                const float poly = p0 + c * (p1 - p0);
                const float in = io[j];
                const float y1 = v[j] + load * poly;
                // The difference between the input and its delayed self grows with frequency, so
                // this adds high-frequency emphasis to the shaped signal.
                const float yp = y1 + kA * (in - delayed[j]);
                const float m0 = 0.3f * in + 0.7f * yp;
                // At c = 0 this leaves 30 % unshaped input in the result; at c = 1 it is yp alone,
                // which is what the other branch also yields there.
                io[j] = busSample(m0 + c * (yp - m0));
            }
        }
        else
        {
            const float kB = sh.kB;
            for (int j = 0; j < m; ++j)
            {
                const float p1 = 0.018f * z[j] * z[j] + 0.105f * z[j];
                const float p2 = 0.006f * z[j] * z[j] - 0.018f * z[j];
                const float poly = p1 + (c - 1.0f) * (p2 - p1);
                const float y1 = v[j] + load * poly;
                io[j] = busSample(y1 + kB * (io[j] - delayed[j]));
            }
        }
    }
}

void SaturationStage::process(juce::dsp::AudioBlock<float> block, juce::dsp::AudioBlock<float> saturationBuffer,
                              rezazu::dsp::BusOversampling& oversampling, AlignDelay& dryDelay,
                              const SaturationInputs& inputs) noexcept
{
    // Channels beyond the second are left untouched, as the per-channel state has room for two.
    const int channels = std::min(
        {(int) block.getNumChannels(), (int) saturationBuffer.getNumChannels(), oversampling.getNumChannels(), 2});
    const int n = juce::jmin((int) block.getNumSamples(), (int) saturationBuffer.getNumSamples());
    if (channels < 1 || n < 1)
        return;

    const Shape shape = shapeFor(inputs);
    const float link = finiteIn(inputs.linkAmount, 0.0f, 1.0f);
    // The lower bound of 1 makes sure that the loop below moves forward.
    const int piece = juce::jmax(1, oversampling.getMaxBlockSize());

    auto used = block.getSubsetChannelBlock(0, (size_t) channels);
    auto work = saturationBuffer.getSubsetChannelBlock(0, (size_t) channels);

    for (int pos = 0; pos < n; pos += piece)
    {
        const auto len = (size_t) juce::jmin(piece, n - pos);
        processPiece(used.getSubBlock((size_t) pos, len), work.getSubBlock((size_t) pos, len), oversampling, dryDelay,
                     shape, link);
    }
}

void SaturationStage::processPiece(juce::dsp::AudioBlock<float> block, juce::dsp::AudioBlock<float> work,
                                   rezazu::dsp::BusOversampling& oversampling, AlignDelay& dryDelay, const Shape& shape,
                                   float linkAmount) noexcept
{
    const int channels = (int) block.getNumChannels();
    const int n = (int) block.getNumSamples();

    // 1. The wet path's input, and the block itself delayed as the dry.
    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = block.getChannelPointer((size_t) ch);
        float* w = work.getChannelPointer((size_t) ch);
        // The copy comes first because the delay then overwrites x with the dry signal. Non-finite
        // input becomes 0 here, before it can enter the filters and the delay.
        for (int i = 0; i < n; ++i)
            w[i] = finiteOrZero(x[i]);
        dryDelay.process(ch, w, x, n);
    }

    // 2. Up to 4x.
    auto high = oversampling.processSamplesUp(juce::dsp::AudioBlock<const float>(work));
    const int n4 = (int) high.getNumSamples();

    // 3.-6. Shaping, with or without the breathing supply, in runs: the
    // supply's sag for a run first (it follows the input), then each
    // channel's curve and colour.
    if (countdown >= 1 || depth > 0.0f)
    {
        float* left = high.getChannelPointer(0);
        float* right = channels > 1 ? high.getChannelPointer(1) : nullptr;

        for (int j0 = 0; j0 < n4; j0 += kRun)
        {
            const int m = std::min(kRun, n4 - j0);
            float sags[kRun];
            for (int j = 0; j < m; ++j)
            {
                const float l = left[j0 + j];
                const float rr = right != nullptr ? right[j0 + j] : l;
                float sag = 1.0f;
                bool supplyRuns = true;

                if (countdown >= 1)
                {
                    depth += depthStep;
                    // Landing exactly on the target removes the rounding of the summed steps; the
                    // tests for a depth of zero depend on it after a fade-out.
                    if (--countdown == 0)
                        depth = depthTarget;
                }
                else if (depth <= 0.0f)
                {
                    supplyRuns = false;
                }

                if (supplyRuns)
                {
                    linkSmoothed = linkSmoothed + cL * ((double) linkAmount - linkSmoothed);
                    // Demand uses the envelope of the previous sample, which is updated only
                    // further down. It is capped at 1, which also bounds the supply.
                    const double demand = std::min(envelope + 0.08 * linkSmoothed, 1.0);
                    // Rising demand is followed with the 55 ms coefficient and falling demand with
                    // the 450 ms one, so the supply gives way quickly and recovers slowly.
                    supply = supply + (demand - supply) * (demand > supply ? cA : cR);

                    const double el = std::isfinite(l) ? std::min(std::abs((double) l), 8.0) : 0.0;
                    const double er = std::isfinite(rr) ? std::min(std::abs((double) rr), 8.0) : 0.0;
                    const double e = (el + er) / 2.0;
                    // The envelope stays below 1 however loud the input: a mean level of 0.25
                    // gives 0.5 and a level of 1 gives 0.8.
                    envelope = e / (e + 0.25);

                    // The fade-out ended on this sample, so the supply is emptied and the next
                    // breathing starts from rest.
                    if (countdown == 0 && depth <= 0.0f)
                        supply = envelope = linkSmoothed = 0.0;

                    // With a depth of 0.35 and a supply of 0.8 the sag is 0.72. A full supply at
                    // that depth gives 0.65, the lower limit.
                    sag = (float) juce::jlimit(0.65, 1.0, 1.0 - (double) depth * supply);
                    minSag = std::min(minSag, sag);
                }
                sags[j] = sag;
            }

            // The supply has been advanced even when shaping is skipped, so it matches the signal
            // once drive or load returns.
            if (!shape.skip)
            {
                float* run[2] = {left + j0, right != nullptr ? right + j0 : nullptr};
                shapeRun<true>(run, right != nullptr ? 2 : 1, m, sags, shape);
            }
        }
    }
    else if (!shape.skip)
    {
        // For mono both pointers are the same channel, and shapeRun() uses only the first.
        float* x[2] = {high.getChannelPointer(0), high.getChannelPointer((size_t) (channels - 1))};
        for (int j0 = 0; j0 < n4; j0 += kRun)
        {
            float* run[2] = {x[0] + j0, x[1] + j0};
            shapeRun<false>(run, channels, std::min(kRun, n4 - j0), nullptr, shape);
        }
    }

    // 7. Back to the host rate, fractional compensation included.
    oversampling.processSamplesDown(work);

    // 8. Wet mix over the aligned dry.
    const float wet = wetMix(shape.sat, shape.load);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = block.getChannelPointer((size_t) ch);
        const float* s = work.getChannelPointer((size_t) ch);
        for (int i = 0; i < n; ++i)
            x[i] = busSample(x[i] + (s[i] - x[i]) * wet);
    }
}
} // namespace rezazu::bus
