// The saturation stage's run passes give exactly the samples of its former
// one-sample-at-a-time shaping, kept here as the reference: every character,
// breathe depth, rate and block split, with non-finite input.
#include "bus/common/StageMath.h"
#include "bus/dsp/SaturationStage.h"
#include "bus/dsp/VectorMath.h"
#include "tests/bus/dsp/BusDspSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using rezazu::bus::SaturationInputs;
using rezazu::bus::SaturationStage;
using rezazu::dsp::busSample;
using rezazu::dsp::finiteOrZero;

/** The former shaping: the stage's own shape and wet mix, the per-sample
    curve, colour, emphasis and breathing supply as they ran before. */
class FormerSaturation
{
public:
    // Derives every rate-dependent constant from the rate usableSampleRate returns, not from the
    // raw argument. The shaping and the supply run once per 4x sample, so step counts and
    // smoothing coefficients are worked out for 4 x fs.
    void prepare(double sampleRate)
    {
        shapes.prepare(sampleRate);
        const double fs = rezazu::dsp::usableSampleRate(sampleRate);
        const double rate4 = 4.0 * fs;
        r = 48000.0 / fs;
        // The emphasis delay is 1/192000 s, which is fs / 48000 samples at the 4x rate, split into
        // a whole and a fractional part. 96 kHz gives 2 and 0, 88.2 kHz gives 1 and 0.8375, 44.1
        // kHz gives 0 and 0.91875.
        delayWhole = (int) (fs / 48000.0);
        delayFraction = (float) (fs / 48000.0 - delayWhole);
        // A breathe change ramps over 50 ms of 4x samples: 0.05 x 192000 = 9600 steps at 48 kHz.
        // The minimum of 1 keeps the division in setBreathe valid.
        steps = juce::jmax(1, (int) std::ceil(0.05 * rate4));
        cA = rezazu::dsp::onePoleFromTime(0.055, rate4);
        cR = rezazu::dsp::onePoleFromTime(0.45, rate4);
        cL = rezazu::dsp::onePoleFromTime(0.02, rate4);
    }

    // Maps the choice to one of three depths by rounding: 0.6 picks 0.1 and 1.7 picks 0.35.
    // Negative, zero and non-finite choices pick 0, and larger ones stop at the last entry.
    void setBreathe(float breatheChoice)
    {
        constexpr float depths[3] = {0.0f, 0.1f, 0.35f};
        int index = 0;
        if (std::isfinite(breatheChoice) && breatheChoice > 0.0f)
            index = juce::jmin(2, (int) std::lround(breatheChoice));
        // Compared with the target, not the current depth, so calling this before every block with
        // the same choice leaves a running ramp alone.
        if (depths[index] != depthTarget)
        {
            depthTarget = depths[index];
            countdown = steps;
            // The step starts from the present depth, so a change in mid-ramp continues without a
            // jump. From 0 to 0.35 at 48 kHz it is 0.35 / 9600 per 4x sample.
            depthStep = (depthTarget - depth) / (float) steps;
        }
    }

    // The shape and the link are worked out once per call and shared by all pieces. Work is cut at
    // the same offsets as the block, so it must be at least as long as the block.
    void process(juce::dsp::AudioBlock<float> block, juce::dsp::AudioBlock<float> work,
                 rezazu::dsp::BusOversampling& oversampling, rezazu::dsp::AlignDelay& dryDelay,
                 const SaturationInputs& inputs)
    {
        const int channels = (int) block.getNumChannels();
        const int n = (int) block.getNumSamples();
        const auto shape = shapes.shapeFor(inputs);
        const float link = std::isfinite(inputs.linkAmount) ? juce::jlimit(0.0f, 1.0f, inputs.linkAmount) : 0.0f;
        const int piece = oversampling.getMaxBlockSize();
        for (int pos = 0; pos < n; pos += piece)
        {
            const auto len = (size_t) juce::jmin(piece, n - pos);
            processPiece(block.getSubBlock((size_t) pos, len),
                         work.getSubsetChannelBlock(0, (size_t) channels).getSubBlock((size_t) pos, len), oversampling,
                         dryDelay, shape, link);
        }
    }

private:
    // Leaves the delayed dry in block and the cleaned input in work, shapes work at the 4x rate,
    // brings it back down and blends the two.
    void processPiece(juce::dsp::AudioBlock<float> block, juce::dsp::AudioBlock<float> work,
                      rezazu::dsp::BusOversampling& oversampling, rezazu::dsp::AlignDelay& dryDelay,
                      const SaturationStage::Shape& shape, float linkAmount)
    {
        const int channels = (int) block.getNumChannels();
        const int n = (int) block.getNumSamples();
        for (int ch = 0; ch < channels; ++ch)
        {
            float* x = block.getChannelPointer((size_t) ch);
            float* w = work.getChannelPointer((size_t) ch);
            for (int i = 0; i < n; ++i)
            {
                // Cleaned before the value goes both ways: a NaN let through here would enter the
                // dry delay and the oversampling filters.
                const float v = finiteOrZero(x[i]);
                w[i] = v;
                dryDelay.pushSample(ch, v);
                x[i] = dryDelay.popSample(ch);
            }
        }
        auto high = oversampling.processSamplesUp(juce::dsp::AudioBlock<const float>(work));
        const int n4 = (int) high.getNumSamples();
        for (int j = 0; j < n4; ++j)
        {
            const float l = high.getSample(0, j);
            // Mono stands in for its own right channel, so the average in supplySag is simply the
            // level of that channel.
            const float rr = channels > 1 ? high.getSample(1, j) : l;
            float sag = 1.0f;
            // Both channels are read before either is shaped, and one sag value serves both. This
            // runs even when the shaping is skipped, so the supply keeps following the signal.
            // With no depth and no ramp, sag stays exactly 1 and the supply states are left as
            // they are.
            if (countdown >= 1 || depth > 0.0f)
                sag = supplySag(l, rr, linkAmount);
            if (!shape.skip)
                for (int ch = 0; ch < channels; ++ch)
                    high.setSample(ch, j, shapeSample(high.getSample(ch, j), ch, sag, shape));
        }
        oversampling.processSamplesDown(work);
        const float wet = SaturationStage::wetMix(shape.sat, shape.load);
        for (int ch = 0; ch < channels; ++ch)
        {
            float* x = block.getChannelPointer((size_t) ch);
            const float* s = work.getChannelPointer((size_t) ch);
            // With wet at 0 the added term vanishes and the delayed dry remains.
            for (int i = 0; i < n; ++i)
                x[i] = busSample(x[i] + (s[i] - x[i]) * wet);
        }
    }

    // Advances the depth ramp, then link, supply and envelope by one 4x sample, and returns the
    // factor for that sample. The order of these updates is part of the result, since each reads
    // what the one before left behind.
    float supplySag(float l, float rr, float linkAmount)
    {
        if (countdown >= 1)
        {
            depth += depthStep;
            // The last step lands on the target itself, so the rounding gathered from thousands of
            // additions leaves no residue. Without it a ramp to 0 could end just above 0 and keep
            // the supply running.
            if (--countdown == 0)
                depth = depthTarget;
        }
        else if (depth <= 0.0f)
            return 1.0f;
        linkSmoothed = linkSmoothed + cL * ((double) linkAmount - linkSmoothed);
        // Uses the envelope of the previous 4x sample, as the new one is computed further down.
        // The cap matters at high level: an envelope of 0.97 plus 0.08 for a full link would pass
        // 1.
        const double demand = std::min(envelope + 0.08 * linkSmoothed, 1.0);
        // A rising demand is followed with the 55 ms coefficient, a falling one with the slower
        // 450 ms coefficient.
        supply = supply + (demand - supply) * (demand > supply ? cA : cR);
        const double el = std::isfinite(l) ? std::min(std::abs((double) l), 8.0) : 0.0;
        const double er = std::isfinite(rr) ? std::min(std::abs((double) rr), 8.0) : 0.0;
        const double e = (el + er) / 2.0;
        // Maps level to 0..1 without a hard limit: an average of 0.25 gives 0.5, and the largest
        // possible, 8, gives about 0.97.
        envelope = e / (e + 0.25);
        // True on the last step of a ramp down to 0. Clearing the states here means a later
        // switch-on starts from rest rather than from an old supply value.
        if (countdown == 0 && depth <= 0.0f)
            supply = envelope = linkSmoothed = 0.0;
        // A full supply at depth 0.35 gives 0.65, the lower limit; at depth 0.1 it gives 0.9.
        return (float) juce::jlimit(0.65, 1.0, 1.0 - (double) depth * supply);
    }

    // Shapes one 4x sample: biased tanh, colour polynomial, then emphasis. The order of the float
    // operations must stay as it is, because the result is compared bit for bit.
    float shapeSample(float in, int ch, float s, const SaturationStage::Shape& sh)
    {
        float curve = sh.a * (sh.bias + sh.pre * in / s);
        rezazu::dsp::tanhBlock(&curve, &curve, 1);
        // A sag below 1 raises the level going into the tanh and lowers what comes out, so the
        // curve bends earlier and tops out lower. Subtracting t0 takes out the offset that the
        // bias alone would cause.
        const float g = s == 1.0f ? curve - sh.t0 : s * (curve - sh.t0);
        const float v = sh.post * g / sh.aPrime;
        float& z = colour[ch];
        // A one-pole low-pass of the shaped signal. It feeds back into itself, so a single
        // non-finite value would stay for good without the guard.
        z = finiteOrZero(z + sh.k * (v - z));
        const float p0 = 0.025f * z;
        const float p1 = 0.018f * z * z + 0.105f * z;
        const float p2 = 0.006f * z * z - 0.018f * z;
        // Crossfades three polynomials along the character: 0 gives p0, 1 gives p1, 2 gives p2,
        // and 1.7 gives p1 plus 0.7 of the way to p2.
        const float poly = sh.c <= 1.0f ? p0 + sh.c * (p1 - p0) : p1 + (sh.c - 1.0f) * (p2 - p1);
        float* ring = rings[ch];
        float xd;
        // At 48 kHz the delay is exactly one 4x sample, so a single slot is enough and no position
        // is kept.
        if (r == 1.0)
        {
            xd = ring[0];
            ring[0] = in;
        }
        else
        {
            int& w = ringPositions[ch];
            // Written before reading, because a whole delay of 0 must find the current sample: at
            // 44.1 kHz xd is the input moved 0.91875 of the way towards the previous one. The mask
            // also wraps negative indices, -1 to 31.
            ring[w] = in;
            const int i = w - delayWhole;
            xd = ring[i & 31];
            if (delayFraction != 0.0f)
                xd = xd + delayFraction * (ring[(i - 1) & 31] - xd);
            w = (w + 1) & 31;
        }
        const float y1 = v + sh.load * poly;
        const float dx = in - xd;
        if (sh.c <= 1.0f)
        {
            const float yp = y1 + sh.kA * dx;
            const float m0 = 0.3f * in + 0.7f * yp;
            // At character 0 the output keeps 30 % plain input and at 1 none; at 0.6 the share is
            // 0.3 x 0.4 = 0.12.
            return busSample(m0 + sh.c * (yp - m0));
        }
        return busSample(y1 + sh.kB * dx);
    }

    SaturationStage shapes; // only for shapeFor
    double r = 1.0, supply = 0.0, envelope = 0.0, linkSmoothed = 0.0, cA = 0.0, cR = 0.0, cL = 0.0;
    int delayWhole = 1, countdown = 0, steps = 1;
    float delayFraction = 0.0f, depth = 0.0f, depthTarget = 0.0f, depthStep = 0.0f;
    // The length must stay a power of two, since positions wrap with & 31.
    float rings[2][32] = {};
    int ringPositions[2] = {};
    float colour[2] = {};
};

// The oversampler and the dry delay both carry state from block to block, so each implementation
// under comparison needs its own pair. The delay is set to the oversampler's latency to keep dry
// and shaped samples aligned in the mix.
struct Chain
{
    Chain(double fs, int channels, int blockSize)
        : oversampling(channels, blockSize)
    {
        dryDelay.prepare({fs, (juce::uint32) blockSize, (juce::uint32) channels});
        dryDelay.setDelay(oversampling.getLatencyInSamples());
    }
    rezazu::dsp::BusOversampling oversampling;
    rezazu::dsp::AlignDelay dryDelay{1024};
};

// Stricter than comparing with ==, which would accept 0.0 against -0.0.
bool sameBits(const float* a, const float* b, int n)
{
    return std::memcmp(a, b, sizeof(float) * (size_t) n) == 0;
}

TEST(SaturationExactness, RunPassesMatchTheFormerPerSampleShaping)
{
    struct Case
    {
        double fs;
        int channels;
        float character, breathe;
    };
    // Together these reach each branch of the reference: the one-slot delay at 48 kHz, whole
    // delays at 96 kHz, fractional ones at 44.1 and 88.2 kHz, characters on both sides of 1, and
    // mono.
    const Case cases[] = {{48000.0, 2, 0.0f, 0.0f}, {48000.0, 2, 0.6f, 2.0f}, {48000.0, 2, 1.7f, 1.0f},
                          {44100.0, 2, 2.0f, 2.0f}, {96000.0, 2, 0.3f, 0.0f}, {96000.0, 1, 1.2f, 2.0f},
                          {88200.0, 1, 0.0f, 1.0f}};
    for (const auto& c : cases)
    {
        constexpr int blockSize = 256;
        const int n = (int) c.fs;
        auto input = rezazu::test::programme(n, c.fs, 0.9f, 3);
        // Placed a quarter of the way in, so the remaining three quarters of a second would show
        // any state left damaged. In mono both values fall in the same channel.
        input.setSample(0, n / 4, std::numeric_limits<float>::quiet_NaN());
        input.setSample(c.channels - 1, n / 4 + 9, std::numeric_limits<float>::infinity());
        auto fresh = input, former = input;
        juce::AudioBuffer<float> work(c.channels, blockSize);

        SaturationStage stage;
        FormerSaturation reference;
        stage.prepare(c.fs);
        reference.prepare(c.fs);
        Chain a(c.fs, c.channels, blockSize), b(c.fs, c.channels, blockSize);

        int pos = 0, k = 0;
        for (const int m : rezazu::test::randomSplits(n, blockSize, 41))
        {
            // Drive, load and link glide; breathe switches on and off.
            const float t = (float) pos / (float) n;
            const SaturationInputs in{t, 0.8f * (1.0f - t), 0.5f * t, c.character};
            // Changes every 40 blocks: on for blocks 0 to 39, off for 40 to 79, and so on. That
            // exercises ramps in both directions and the clearing of the supply states.
            const float breathe = (k++ / 40) % 2 == 0 ? c.breathe : 0.0f;
            stage.setBreathe(breathe);
            reference.setBreathe(breathe);
            auto blockA = juce::dsp::AudioBlock<float>(fresh).getSubsetChannelBlock(0, (size_t) c.channels);
            auto blockB = juce::dsp::AudioBlock<float>(former).getSubsetChannelBlock(0, (size_t) c.channels);
            stage.process(blockA.getSubBlock((size_t) pos, (size_t) m), juce::dsp::AudioBlock<float>(work),
                          a.oversampling, a.dryDelay, in);
            reference.process(blockB.getSubBlock((size_t) pos, (size_t) m), juce::dsp::AudioBlock<float>(work),
                              b.oversampling, b.dryDelay, in);
            pos += m;
        }
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_TRUE(sameBits(fresh.getReadPointer(ch), former.getReadPointer(ch), n))
                << c.fs << " Hz, character " << c.character << ", breathe " << c.breathe << ", channel " << ch;
    }
}
} // namespace
