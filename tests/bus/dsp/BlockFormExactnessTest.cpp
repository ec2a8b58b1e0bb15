// The block forms of the BUS's filters and delays give exactly the samples of
// the framework's per-sample forms they replace: each former form is kept
// here as the reference and both run side by side over varied programme,
// parameter moves, non-finite input and uneven block splits.
#include "bus/common/StageMath.h"
#include "bus/dsp/KWeighting.h"
#include "bus/dsp/LoudnessMeter.h"
#include "bus/dsp/OutputStage.h"
#include "bus/dsp/SweetEq.h"
#include "host/ThiranDelay.h"
#include "tests/bus/dsp/BusDspSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace
{
using rezazu::bus::SweetEq;
using rezazu::dsp::KWeighting;
using rezazu::dsp::ThiranDelay;
using namespace rezazu::test;

using Filter = juce::dsp::IIR::Filter<float>;
using Coefficients = juce::dsp::IIR::Coefficients<float>;

/** Bitwise equality, any NaN equal to any NaN. */
bool same(float a, float b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    // Compares the bits, so 0.0 and -0.0 count as different although == calls them equal. The NaN
    // test has to come first, as two NaNs can differ in their payload bits.
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

/** Index of the first sample where the buffers differ, -1 when none. */
int firstDifference(const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (!same(a[i], b[i]))
            return i;
    // Also the result for n = 0, so an empty range counts as equal.
    return -1;
}

/** Programme with a few non-finite samples and a hot stretch. */
juce::AudioBuffer<float> roughProgramme(int n, double fs, unsigned seed)
{
    auto b = programme(n, fs, 0.7f, seed);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // For n = 48000 the NaN lands at 9600 on channel 0, +inf at 9603 on channel 1 and -inf at
    // 16000 on channel 0. All three come before the hot stretch, which runs from 24000 to 28799,
    // so the gain there acts on programme samples. The buffer needs two channels.
    b.setSample(0, n / 5, nan);
    b.setSample(1, n / 5 + 3, inf);
    b.setSample(0, n / 3, -inf);
    for (int i = n / 2; i < n / 2 + n / 10; ++i)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample(ch, i, 4.0f * b.getSample(ch, i));
    return b;
}

/** The sweet equaliser as it ran before: one framework filter call per band
    and sample. The bands and trim come from a SweetEq used only as their
    designer. */
class FormerSweetEq
{
public:
    void prepare(double fs, bool on, float percent)
    {
        // The designer must be prepared before its band coefficients are copied below.
        designer.prepare(fs, on, percent);
        const double rate = rezazu::dsp::usableSampleRate(fs);
        const float amount = percentIn(percent) * 0.01f;
        amountSmoother.reset(rate, 0.06);
        onSmoother.reset(rate, 0.06);
        // Sets the current value along with the target, so the first block starts at the prepared
        // settings without a glide or fade.
        amountSmoother.setCurrentAndTargetValue(amount);
        onSmoother.setCurrentAndTargetValue(on && amount > 0.0f ? 1.0f : 0.0f);
        for (size_t band = 0; band < 3; ++band)
        {
            // One coefficient object per band, held by the filters of both channels. process()
            // later assigns through this pointer, which changes both channels at once and leaves
            // the filter states alone.
            coefficients[band] = new Coefficients(designer.coefficients((SweetEq::Band) band));
            for (auto& channel : filters)
            {
                channel[band].coefficients = coefficients[band];
                // Reset comes after the coefficients are attached, because the framework filter
                // sizes and clears its state for the coefficients it holds at that moment.
                channel[band].reset();
            }
        }
    }

    void setParameters(bool on, float percentValue)
    {
        const float percent = percentIn(percentValue);
        rezazu::dsp::setTargetUnlessEqual(amountSmoother, percent * 0.01f);
        // An amount of 0 % fades the stage out just as switching it off does. A NaN amount ends up
        // here too, since percentIn turns it into 0.
        rezazu::dsp::setTargetUnlessEqual(onSmoother, on && percent > 0.0f ? 1.0f : 0.0f);
    }

    void process(float* const* data, int channels, int n)
    {
        for (int pos = 0; pos < n;)
        {
            // The bands are designed from the amount at the start of the chunk and then stay fixed
            // for the whole chunk.
            designer.updateSweetCoefficients(amountSmoother.getCurrentValue());
            for (size_t band = 0; band < 3; ++band)
                *coefficients[band] = designer.coefficients((SweetEq::Band) band);
            const float trim = designer.getTrim();
            // During a glide the bands are redesigned at least every 32 samples; once settled, the
            // rest of the block is one chunk. A block of 70 that glides throughout runs as 32, 32
            // and 6. The count starts again with every call, so the result depends on the block
            // splits, and a comparison must give both sides the same ones.
            const int chunk = amountSmoother.isSmoothing() ? juce::jmin(32, n - pos) : n - pos;
            for (int i = pos; i < pos + chunk; ++i)
            {
                // Drawn once per sample, outside the channel loop: drawing it per channel would
                // run the fade at double speed in stereo and give the channels different gains.
                const float w = onSmoother.getNextValue();
                for (int ch = 0; ch < channels; ++ch)
                {
                    auto& f = filters[(size_t) ch];
                    const float x = rezazu::dsp::finiteOrZero(data[ch][i]);
                    // The filters run even when w is 0, so their state keeps following the input
                    // and a later fade-in does not start from stale memory. The band order is part
                    // of the reference, because float rounding depends on it.
                    const float y = f[2].processSample(f[1].processSample(f[0].processSample(x)));
                    // Crossfade between dry and equalised: w = 0 gives x, w = 1 gives y * trim,
                    // and 0.5 the midpoint.
                    data[ch][i] = rezazu::dsp::busSample(x + (y * trim - x) * w);
                }
            }
            // The sample loop does not advance this smoother, so it has to catch up by the chunk
            // length before the next chunk reads it.
            amountSmoother.skip(chunk);
            pos += chunk;
        }
    }

private:
    static float percentIn(float percent)
    {
        // Finiteness is tested first because a NaN fails both comparisons in jlimit and would come
        // out unchanged. 250 gives 200, -5 gives 0, and infinity gives 0 rather than 200.
        return std::isfinite(percent) ? juce::jlimit(0.0f, 200.0f, percent) : 0.0f;
    }

    // Its process() is not called. As the bands come from the class under test, the comparison
    // covers how the filters run, not how they are designed.
    SweetEq designer;
    std::array<Coefficients::Ptr, 3> coefficients;
    // Indexed by channel, then band.
    std::array<std::array<Filter, 3>, 2> filters;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amountSmoother, onSmoother;
};

TEST(BlockFormExactness, SweetEqMatchesTheFormerPerSampleFilters)
{
    struct Move
    {
        bool on;
        float percent;
    };
    // Switch fades, amount glides (recomputed bands), out-of-range and
    // non-finite amounts.
    const std::vector<Move> moves = {{true, 100.0f}, {true, 180.0f}, {false, 180.0f},
                                     {true, 0.0f},   {true, 250.0f}, {true, std::numeric_limits<float>::quiet_NaN()},
                                     {true, 35.0f},  {true, 35.0f}};
    for (const double fs : {44100.0, 48000.0, 96000.0})
        for (const int channels : {1, 2})
        {
            const int n = (int) fs;
            auto fresh = roughProgramme(n, fs, 11);
            auto former = fresh;
            SweetEq eq;
            FormerSweetEq reference;
            eq.prepare(fs, true, 60.0f);
            reference.prepare(fs, true, 60.0f);
            const auto splits = randomSplits(n, 700, (unsigned) fs + (unsigned) channels);
            int pos = 0;
            for (size_t k = 0; k < splits.size(); ++k)
            {
                // A new move every ninth block, starting with block 0: block 9 takes the second
                // move, and block 72 is back at the first. The last two moves are equal, which
                // covers setting a target that is already set.
                if (k % 9 == 0)
                {
                    const auto& m = moves[(k / 9) % moves.size()];
                    eq.setParameters(m.on, m.percent);
                    reference.setParameters(m.on, m.percent);
                }
                const int m = splits[k];
                eq.process(juce::dsp::AudioBlock<float>(fresh)
                               .getSubsetChannelBlock(0, (size_t) channels)
                               .getSubBlock((size_t) pos, (size_t) m));
                float* data[2] = {former.getWritePointer(0, pos), former.getWritePointer(1, pos)};
                reference.process(data, channels, m);
                pos += m;
            }
            // Both channels are compared even in the mono runs, which shows that the block form
            // leaves the second channel untouched there.
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ(firstDifference(fresh.getReadPointer(ch), former.getReadPointer(ch), n), -1)
                    << fs << " Hz, " << channels << " channel(s), channel " << ch;
        }
}

/** The loudness weighting as it ran before: two framework filters per channel. */
struct FormerWeighting
{
    explicit FormerWeighting(double fs)
    {
        const auto make = [](const KWeighting::Biquad& c)
        { return new Coefficients((float) c[0], (float) c[1], (float) c[2], 1.0f, (float) c[3], (float) c[4]); };
        Coefficients::Ptr shelf = make(KWeighting::shelfStage(fs));
        Coefficients::Ptr highPass = make(KWeighting::highPassStage(fs));
        for (auto& c : filters)
        {
            c[0].coefficients = shelf;
            c[1].coefficients = highPass;
            c[0].reset();
            c[1].reset();
        }
    }
    float processSample(int ch, float x)
    {
        // Shelf first, then high-pass. Swapping them would give nearly the same response but
        // different rounding, and the test compares bits.
        return filters[(size_t) ch][1].processSample(filters[(size_t) ch][0].processSample(x));
    }
    std::array<std::array<Filter, 2>, 2> filters;
};

TEST(BlockFormExactness, LoudnessWeightingMatchesTheFormerPerSampleFilters)
{
    for (const double fs : {44100.0, 48000.0, 192000.0})
    {
        const int n = (int) fs / 2;
        const auto input = roughProgramme(n, fs, 5);
        FormerWeighting former(fs);
        // Two objects, because the block and the per-sample form each advance the filter state
        // they run on.
        KWeighting blockForm, sampleForm;
        blockForm.prepare(fs);
        sampleForm.prepare(fs);
        std::vector<double> energy((size_t) n);
        int pos = 0;
        for (const int m : randomSplits(n, 300, 3))
        {
            blockForm.processEnergy(input.getReadPointer(0, pos), input.getReadPointer(1, pos), energy.data() + pos, m);
            pos += m;
        }
        int mismatches = 0;
        for (int i = 0; i < n; ++i)
        {
            const float l = input.getSample(0, i), r = input.getSample(1, i);
            const float kl = former.processSample(0, l), kr = former.processSample(1, r);
            const double expected = (double) kl * kl + (double) kr * kr;
            // The weighting here does not remove non-finite input: the NaN at n / 5 enters the
            // recursive state and the expected energy stays NaN from there on. NaN therefore has
            // to match NaN.
            const bool energySame = (std::isnan(expected) && std::isnan(energy[(size_t) i])) ||
                                    std::memcmp(&expected, &energy[(size_t) i], sizeof(double)) == 0;
            mismatches +=
                energySame && same(sampleForm.processSample(0, l), kl) && same(sampleForm.processSample(1, r), kr) ? 0
                                                                                                                   : 1;
        }
        // Counted and checked once, so a failure prints one message per sample rate instead of one
        // per sample.
        EXPECT_EQ(mismatches, 0) << fs << " Hz";
    }
}

TEST(BlockFormExactness, OutputStageLoudnessMatchesTheFormerPerSampleWeighting)
{
    // The output stage feeds the weighted energies of its gained samples to
    // its loudness windows in sample order: the same windows fed sample by
    // sample through the former weighting read the same.
    constexpr double fs = 48000.0;
    const int n = 5 * (int) fs;
    const auto input = programme(n, fs, 0.5f, 9);
    rezazu::bus::OutputStage stage;
    stage.prepare(fs, 0.0f);
    FormerWeighting former(fs);
    rezazu::dsp::LoudnessMeter reference;
    reference.prepare(fs);
    auto work = input;
    int pos = 0;
    for (const int m : randomSplits(n, 2000, 21))
    {
        stage.process(work.getWritePointer(0, pos), work.getWritePointer(1, pos), m, 0.0f, {}, false);
        for (int i = pos; i < pos + m; ++i)
        {
            // Read after stage.process, which works in place: the reference must weigh the samples
            // the stage put out, not its input.
            const float kl = former.processSample(0, work.getSample(0, i));
            const float kr = former.processSample(1, work.getSample(1, i));
            reference.push((double) kl * kl + (double) kr * kr);
        }
        pos += m;
        const auto& meter = stage.loudnessMeter();
        ASSERT_TRUE(same(meter.momentary(), reference.momentary())) << "at " << pos;
        ASSERT_TRUE(same(meter.shortTerm(), reference.shortTerm())) << "at " << pos;
    }
}

TEST(BlockFormExactness, ThiranDelayMatchesTheFrameworkLine)
{
    // Delays in every range of the split (whole part moved down when the
    // fraction is small, whole delays, the capacity and beyond it).
    // Blocks longer than the prepared size too: they run in stretches.
    for (const juce::uint32 preparedBlock : {16u, 512u})
        for (const float delay : {0.0f, 0.3f, 0.618f, 0.7f, 1.0f, 1.25f, 1.617f, 2.5f, 5.0f, 7.9f, 8.0f, 9.5f})
        {
            const int n = 20000;
            const auto input = roughProgramme(n, 48000.0, 17);
            juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran> framework{8};
            ThiranDelay blockForm{8};
            const juce::dsp::ProcessSpec setup{48000.0, preparedBlock, 2};
            framework.prepare(setup);
            blockForm.prepare(setup);
            framework.setDelay(delay);
            blockForm.setDelay(delay);
            // 9.5 is beyond the capacity of 8, so this also checks that both lines limit the delay
            // to the same value.
            ASSERT_EQ(blockForm.getDelay(), framework.getDelay());

            auto fresh = input, former = input;
            int pos = 0;
            int block = 0;
            for (const int m : randomSplits(n, 512, 31))
            {
                if (++block == 20)
                {
                    // A reset in the middle clears both alike.
                    framework.reset();
                    blockForm.reset();
                }
                for (int ch = 0; ch < 2; ++ch)
                {
                    float* x = former.getWritePointer(ch, pos);
                    for (int i = 0; i < m; ++i)
                    {
                        // Pushed before popping, so that a delay of 0 returns the sample just
                        // pushed.
                        framework.pushSample(ch, x[i]);
                        x[i] = framework.popSample(ch);
                    }
                    blockForm.process(ch, fresh.getWritePointer(ch, pos), m);
                }
                pos += m;
            }
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ(firstDifference(fresh.getReadPointer(ch), former.getReadPointer(ch), n), -1)
                    << "delay " << delay << ", block " << preparedBlock << ", channel " << ch;
        }
}
} // namespace

namespace
{
float formerBusSample(float x)
{
    // Must come before the clamp: +inf has to give 0, not 8, and a NaN would pass both comparisons
    // below unchanged.
    if (!std::isfinite(x))
        return 0.0f;
    return x < -8.0f ? -8.0f : (x > 8.0f ? 8.0f : x);
}

TEST(BlockFormExactness, BusSampleMatchesTheFormerBranchingForm)
{
    // Every 61st bit pattern (all signs, exponents and NaN payloads), then the
    // edges: zeros, the clamp limits and their neighbours, the largest and
    // smallest floats, infinities.
    int mismatches = 0;
    // The counter has 64 bits because every 32-bit value satisfies the condition and the loop
    // would not end. The step is odd, so the low mantissa bits vary as well; it makes about 70
    // million patterns.
    for (std::uint64_t bits = 0; bits <= 0xffffffffull; bits += 61)
    {
        const auto b = (std::uint32_t) bits;
        float x;
        std::memcpy(&x, &b, sizeof x);
        mismatches += same(rezazu::dsp::busSample(x), formerBusSample(x)) ? 0 : 1;
    }
    const float max = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float x : {0.0f, -0.0f, 8.0f, -8.0f, std::nextafter(8.0f, 9.0f), std::nextafter(8.0f, 7.0f),
                          std::nextafter(-8.0f, -9.0f), std::nextafter(-8.0f, -7.0f), max, -max, inf, -inf,
                          std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::quiet_NaN()})
        mismatches += same(rezazu::dsp::busSample(x), formerBusSample(x)) ? 0 : 1;
    EXPECT_EQ(mismatches, 0);
}
} // namespace

namespace
{
/** The loudness windows as they ran before: one sample energy per call, the
    state in the object. Readouts in the meter's own formula. */
struct FormerLoudnessWindows
{
    // The window lengths are read from the given meter, which must therefore be prepared already.
    explicit FormerLoudnessWindows(const rezazu::dsp::LoudnessMeter& shape)
        : momentaryLen(shape.momentaryLength())
        , shortTermLen(shape.shortTermLength())
        , hop(shape.hopLength())
        , ring((size_t) shortTermLen, 0.0)
        , counts((size_t) rezazu::dsp::LoudnessMeter::numBins, 0)
    {
    }

    void push(double energy)
    {
        const auto size = (std::int64_t) ring.size();
        if (total >= momentaryLen)
        {
            // The sample leaving the momentary window lies momentaryLen slots behind the write
            // position. With a ring of 10, a window of 4 and writeIndex 2, that is -2, wrapped to
            // slot 8; slots 8, 9, 0 and 1 hold the last four energies.
            auto leaving = writeIndex - momentaryLen;
            if (leaving < 0)
                leaving += size;
            momentarySum -= ring[(size_t) leaving];
        }
        if (total >= shortTermLen)
            shortTermSum -= ring[(size_t) writeIndex];
        // A NaN or infinity in a running sum would stay there, since subtracting it later gives
        // NaN again. Such energies and negative ones count as silence.
        const double e = (std::isfinite(energy) && energy > 0.0) ? energy : 0.0;
        ring[(size_t) writeIndex] = e;
        if (++writeIndex == size)
            writeIndex = 0;
        momentarySum += e;
        shortTermSum += e;
        ++total;
        if (++hopCounter < hop)
            return;
        // Restarted even while the momentary window is still filling, so hops are counted from the
        // first sample on.
        hopCounter = 0;
        if (total < momentaryLen)
            return;
        const double mean = momentarySum / momentaryLen;
        // The floor keeps log10 away from zero and from a sum that rounding has pushed slightly
        // below it. Silence gives -180.691, which the next test leaves out of the histogram.
        const double lufs = 10.0 * std::log10(std::max(mean, 1.0e-18)) - 0.691;
        if (lufs < -70.0)
            return;
        // Bins are 0.01 wide and start at -70: -69.5 gives bin 50. The clamp is done in double,
        // before the cast, so a very large energy cannot overflow the int.
        const auto bin = (int) std::clamp(std::nearbyint((lufs + 70.0) / 0.01), 0.0,
                                          (double) (rezazu::dsp::LoudnessMeter::numBins - 1));
        counts[(size_t) bin] += 1;
    }

    static float lufs(double sum, int length)
    {
        return (float) std::clamp(10.0 * std::log10(std::max(sum / length, 1.0e-18)) - 0.691, -100.0, 12.0);
    }
    // Reads -100 until the window has filled once, the same value as the lower limit for silence.
    float momentary() const { return total >= momentaryLen ? lufs(momentarySum, momentaryLen) : -100.0f; }
    float shortTerm() const { return total >= shortTermLen ? lufs(shortTermSum, shortTermLen) : -100.0f; }

    // Declared ahead of ring because members are initialised in declaration order and the
    // constructor sizes ring from shortTermLen.
    int momentaryLen, shortTermLen, hop;
    std::vector<double> ring;
    std::vector<std::int64_t> counts;
    std::int64_t writeIndex = 0, total = 0;
    int hopCounter = 0;
    // Kept by adding and subtracting, so they carry the rounding of all earlier steps. A bitwise
    // match needs the same operations in the same order.
    double momentarySum = 0.0, shortTermSum = 0.0;
};

TEST(BlockFormExactness, LoudnessWindowsInBlocksMatchTheFormerPerSampleWindows)
{
    // Energies with silence, bursts, non-finite and negative values, in
    // uneven blocks over more than the short-term window.
    constexpr double fs = 48000.0;
    rezazu::dsp::LoudnessMeter meter;
    meter.prepare(fs);
    FormerLoudnessWindows former(meter);
    const int n = 4 * (int) fs;
    std::vector<double> energy((size_t) n);
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < n; ++i)
    {
        // The level changes every 20000 samples: quiet, medium, loud, then quiet again from 60000.
        // A window wholly inside a quiet run reads at most about -90.7, below the -70 limit, so it
        // adds nothing to the histogram.
        const double level = (i / 20000) % 3 == 0 ? 1.0e-9 : ((i / 20000) % 3 == 1 ? 0.05 : 1.5);
        energy[(size_t) i] = level * u(rng);
    }
    // Written after the fill so they are not overwritten. The NaN and the negative value fall in
    // quiet runs, the infinity in a loud one.
    energy[1000] = std::numeric_limits<double>::quiet_NaN();
    energy[50000] = std::numeric_limits<double>::infinity();
    energy[70000] = -1.0;

    int pos = 0;
    for (const int m : randomSplits(n, 3000, 12))
    {
        meter.push(energy.data() + pos, m);
        for (int i = pos; i < pos + m; ++i)
            former.push(energy[(size_t) i]);
        pos += m;
        ASSERT_TRUE(same(meter.momentary(), former.momentary())) << "at " << pos;
        ASSERT_TRUE(same(meter.shortTerm(), former.shortTerm())) << "at " << pos;
    }
    int binMismatches = 0;
    // Covers the bins that stay empty too, so an energy filed in the wrong bin shows up in both
    // places.
    for (int b = 0; b < rezazu::dsp::LoudnessMeter::numBins; ++b)
        binMismatches += meter.binCount(b) == former.counts[(size_t) b] ? 0 : 1;
    EXPECT_EQ(binMismatches, 0);
}
} // namespace
