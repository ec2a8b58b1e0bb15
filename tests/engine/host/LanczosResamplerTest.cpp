/*
 * Checks a streaming sample-rate converter at three levels: the filter table it designs, the
 * samples it gives out, and the vector loops that compute them. Input is pushed in blocks and
 * outputs are popped until the input supports no more, with a rebase in between to keep the
 * counters small. Streams split this way must equal one long call sample for sample, while a slow
 * double-precision evaluation checks the values themselves. The vector loops are measured against
 * the portable ones, once for each kernel set that can run on the machine.
 */
#include "host/LanczosResampler.h"
#include "host/ResamplerKernels.h"
#include "nam/simd_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Resampler = dsp::LanczosResampler<float, 1, 12>;
constexpr double pi = 3.14159265358979323846;

// Makes a single PopBlock call and cuts the vector to the count it returns. Outputs beyond
// maxCount stay in the converter, so a caller that wants them all must pass a generous limit.
std::vector<float> popAll(Resampler& r, std::size_t maxCount)
{
    std::vector<float> out(maxCount);
    float* p = out.data();
    out.resize(r.PopBlock(&p, maxCount));
    return out;
}

// Straightforward double-precision evaluation of one output sample: the
// kernel is evaluated directly at the output time, normalised like the
// filter's rows, and summed over the whole input history.
double referenceKernel(double x, int halfWidth, bool decimating, double scale)
{
    // Near zero the quotient would be 0/0, so its limit of 1 is returned instead.
    auto sinc = [](double y) { return std::abs(y) < 1e-12 ? 1.0 : std::sin(pi * y) / (pi * y); };
    // Power series of the modified Bessel function of order zero. Each term is the previous one
    // times (z/2) squared over i squared, so z = 2 gives 1 + 1 + 0.25 + 0.028 and so on. It stops
    // once a term no longer changes a double.
    auto i0 = [](double z)
    {
        double term = 1.0, sum = 1.0;
        for (int i = 1; i <= 39; ++i)
        {
            term *= (z * z / 4.0) / (i * i);
            sum += term;
            if (term < sum * 1e-16)
                break;
        }
        return sum;
    };
    const double hw = halfWidth;
    if (std::abs(x) >= hw)
        return 0.0;
    // Decimating uses a Kaiser window and interpolating the Lanczos window, the main lobe of a
    // wider sinc. The max keeps rounding from putting a negative number under the root.
    const double window =
        decimating ? i0(8.6 * std::sqrt(std::max(1.0 - x * x / (hw * hw), 0.0))) / i0(8.6) : sinc(x / hw);
    return window * scale * sinc(scale * x);
}

std::vector<double> referenceResample(const std::vector<float>& input, double inRate, double outRate, int count)
{
    const double ratio = inRate / outRate;
    const bool decimating = ratio > 1.0;
    const double cutoff = outRate < 48000.0 ? 0.95 : 11.0 / 12.0;
    // The filter widens with the ratio and with a narrower transition band. From 48000 to 44100
    // this is 1.0884 * 40 / (0.05 * 12) = 72.6, rounded up to 73; interpolation keeps a fixed 12.
    const int hw = decimating ? (int) std::ceil(ratio * 40.0 / ((1.0 - cutoff) * 12.0)) : 12;
    // Decimation has to cut below half the output rate, so the sinc is stretched: 96000 to 48000
    // gives (11/12) / 2 = 0.458.
    const double scale = decimating ? cutoff / ratio : 1.0;
    std::vector<double> out;
    for (int i = 0; i < count; ++i)
    {
        const double t = i * ratio; // output time in input samples
        // The window covers 2 * hw samples, with the sample at or just before t in place hw - 1.
        // At t = 0 and hw = 12 it runs from -11 to 12.
        const long first = (long) std::floor(t) + 1 - hw;
        double sum = 0.0, norm = 0.0;
        for (long idx = first; idx < first + 2 * hw; ++idx)
        {
            const double c = referenceKernel((double) idx - t, hw, decimating, scale);
            // Coefficients outside the input still count towards norm. The stream is thus treated
            // as zero before its start, and the first outputs are not raised to make up for
            // missing samples.
            norm += c;
            if (idx >= 0 && idx < (long) input.size())
                sum += c * input[(std::size_t) idx];
        }
        out.push_back(sum / norm);
    }
    return out;
}

/** A kernel set and whether this machine can run it. */
struct KernelCase
{
    const char* name;
    // Null where the set is not part of this build.
    const dsp::kernels::KernelSet* set;
    bool runs;
};

// GoogleTest finds this overload by the argument's type and prints the name in place of the raw
// bytes of the struct.
void PrintTo(const KernelCase& k, std::ostream* os)
{
    *os << k.name;
}

std::vector<KernelCase> kernelCases()
{
    // The native sets depend on what the processor reports. The emulated one needs no special
    // instructions and so is marked as able to run everywhere.
    return {{"avx2", dsp::kernels::avx2Kernels(), nam::simd::hasAvx2Fma()},
            {"avx512", dsp::kernels::avx512Kernels(), nam::simd::hasAvx512()},
            {"avx512_emulated", dsp::kernels::avx512KernelsEmulated(), true}};
}

/** The vector kernel sets against the portable loops; each runs where the
    machine has it, the AVX-512 set also through its emulated build. */
class ResamplerKernelSet : public ::testing::TestWithParam<KernelCase>
{
protected:
    // A skip in SetUp keeps the test body from running, which is what allows set() to dereference
    // the pointer unchecked.
    void SetUp() override
    {
        if (GetParam().set == nullptr || !GetParam().runs)
            GTEST_SKIP() << GetParam().name << " kernels are not built for, or cannot run on, this processor";
    }

    const dsp::kernels::KernelSet& set() const { return *GetParam().set; }
};

/** Makes the converters use one kernel set for the lifetime of the object. */
struct ForcedKernels
{
    // The destructor passes null instead of the previous choice, so these objects must not be
    // nested: the inner one would also end the outer one's choice. Being tied to scope, the choice
    // is undone even when an ASSERT leaves the test early.
    explicit ForcedKernels(const dsp::kernels::KernelSet& set) { dsp::kernels::forceKernels(&set); }
    ~ForcedKernels() { dsp::kernels::forceKernels(nullptr); }
};
} // namespace

TEST(LanczosResampler, DesignFollowsRatesAndDirection)
{
    struct Case
    {
        double in, out;
        std::size_t block;
        int halfWidth, phases;
        bool exact;
        std::size_t capacity;
    };
    // Phases are the output rate over the common divisor, 48000 / 300 = 160, up to the table limit
    // of 2048. The capacities listed are the smallest power of two that holds the block plus two
    // full windows: for 192000 to 48000, 512 + 2 * 320 = 1152 needs 2048.
    const Case cases[] = {
        {44100, 48000, 512, 12, 160, true, 1024},  // interpolating: Lanczos order 12
        {48000, 44100, 558, 73, 147, true, 1024},  // decimating below 48 kHz: cut-off 0.95
        {96000, 48000, 512, 80, 1, true, 1024},    // decimating by two: cut-off 11/12
        {48000, 96000, 512, 12, 2, true, 1024},    //
        {192000, 48000, 512, 160, 1, true, 2048},  //
        {47999, 48000, 64, 12, 2048, false, 128},  // 48000 output phases: interpolated table
        {48000, 47999, 64, 67, 2048, false, 512},  //
        {8000, 96000, 1, 12, 12, true, 64},        //
        {96000, 8000, 12, 800, 1, true, 4096},     //
        {768000, 48000, 4096, 640, 1, true, 8192}, //
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out));
        Resampler r(c.in, c.out, c.block);
        EXPECT_EQ(r.getHalfWidth(), c.halfWidth);
        EXPECT_EQ(r.getTaps(), 2 * c.halfWidth);
        EXPECT_EQ(r.getPhases(), c.phases);
        EXPECT_EQ(r.hasExactPhases(), c.exact);
        // An interpolated table has one row more than it has phases, so that the last phase also
        // has an upper neighbour to blend with.
        EXPECT_EQ(r.getRows(), c.exact ? c.phases : c.phases + 1);
        EXPECT_EQ(r.getCapacity(), c.capacity);
        // The ratio must be stored in lowest terms: 44100 to 48000 becomes 147/160, a step of 147
        // units of 1/160 input sample for each output.
        const long g = std::gcd((long) c.in, (long) c.out);
        EXPECT_EQ(r.getNumerator(), (long) c.in / g);
        EXPECT_EQ(r.getDenominator(), (long) c.out / g);
    }
}

TEST(LanczosResampler, EveryRowHasUnitGainAtDcAndVanishesOutsideTheWindow)
{
    for (auto rates : {std::pair{44100.0, 48000.0}, {48000.0, 44100.0}, {96000.0, 48000.0}, {47999.0, 48000.0}})
    {
        Resampler r(rates.first, rates.second, 256);
        for (int row = 0; row < r.getRows(); ++row)
        {
            double sum = 0.0;
            for (int k = 0; k < r.getTaps(); ++k)
                sum += r.coefficient(row, k);
            // The rows are normalised and then held as floats, so the sum is off by a little
            // rounding.
            ASSERT_NEAR(sum, 1.0, 2e-6) << "row " << row;
        }
        // Row 0 puts the output exactly on an input sample; its last tap sits at x = halfWidth, outside.
        EXPECT_EQ(r.coefficient(0, r.getTaps() - 1), 0.0f);
        // Only interpolation passes input samples through unchanged. A decimator's low-pass
        // spreads over its neighbours even in row 0.
        if (rates.first <= rates.second)
        {
            // Lanczos row 0 is a unit impulse at the centre tap.
            EXPECT_NEAR(r.coefficient(0, r.getHalfWidth() - 1), 1.0f, 1e-6);
            EXPECT_NEAR(r.coefficient(0, r.getHalfWidth()), 0.0f, 1e-6);
        }
    }
}

TEST(LanczosResampler, RefusesRatesThatAreNotWholeNumbersUpToOneMegahertz)
{
    const double bad[] = {0.0,
                          -44100.0,
                          44100.5,
                          1000001.0,
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
    for (double rate : bad)
    {
        // Each bad rate is tried on both sides, with a valid 48000 on the other, so neither check
        // can hide behind the other.
        for (bool asInput : {true, false})
        {
            try
            {
                Resampler r(asInput ? rate : 48000.0, asInput ? 48000.0 : rate, 64);
                // Reached only when the constructor did not throw. An exception of another type
                // passes the handler and fails the test as well.
                ADD_FAILURE() << "accepted rate " << rate;
            }
            catch (const std::invalid_argument& e)
            {
                EXPECT_STREQ(e.what(), "SRC requires positive integer sample rates up to 1 MHz");
            }
        }
    }
    // Both ends of the permitted range are included, 1 Hz and exactly 1 MHz.
    EXPECT_NO_THROW(Resampler(1.0, 1000000.0, 16));
}

TEST(LanczosResampler, MatchesADirectEvaluationOfTheKernel)
{
    struct Case
    {
        double in, out;
    };
    // The pairs cover both directions with exact phases and, through 47999, both directions with
    // the interpolated table.
    for (const Case c : {Case{44100, 48000}, Case{48000, 44100}, Case{96000, 48000}, Case{48000, 96000},
                         Case{47999, 48000}, Case{48000, 47999}, Case{22050, 96000}})
    {
        SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out));
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<float> input(3000);
        for (auto& x : input)
            x = dist(rng);

        Resampler r(c.in, c.out, input.size());
        r.pushBlock(input.data(), input.size());
        // From 22050 to 96000 the 3000 inputs support about 13000 outputs, so there the limit of
        // 10000 ends the pop. The reference is computed for as many outputs as came.
        const auto got = popAll(r, 10000);
        ASSERT_GT(got.size(), 100u);
        const auto want = referenceResample(input, c.in, c.out, (int) got.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::abs(got[i] - want[i]));
        // Float coefficients and float sums; the interpolated table adds its own small error.
        EXPECT_LT(worst, r.hasExactPhases() ? 2e-5 : 2e-4);
    }
}

TEST(LanczosResampler, PopStopsAtTheFirstOutputTheInputCannotSupport)
{
    Resampler whole(44100, 48000, 4096);
    Resampler split(44100, 48000, 4096);
    std::vector<float> input(2000);
    // The frequency of this sweep rises steadily, so stretches of the signal do not repeat and a
    // skipped or doubled sample cannot go unnoticed.
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = (float) std::sin(0.01 * (double) i * (double) i / 100.0);

    whole.pushBlock(input.data(), input.size());
    const auto reference = popAll(whole, 5000);
    EXPECT_EQ(whole.available(), 0u);

    // Outputs need the sample after their time plus halfWidth more.
    split.pushBlock(input.data(), 100);
    const std::size_t possible = split.available();
    const auto first = popAll(split, 5000);
    ASSERT_EQ(first.size(), possible);
    EXPECT_EQ(split.getPosition(), (long) possible * split.getNumerator());
    // The position counts in units of 1/160 input sample. After 96 outputs it is 96 * 147 = 14112,
    // so base is 88 + 1 = 89, and 89 + 12 = 101 exceeds the 100 samples pushed: the next output
    // has to wait.
    const long base = split.getPosition() / split.getDenominator() + 1;
    EXPECT_GT(base + split.getHalfWidth(), split.getInputCount());
    EXPECT_TRUE(popAll(split, 5000).empty());

    // Odd-sized pushes and pops give the same samples as one large call.
    std::vector<float> joined(first);
    std::size_t fed = 100;
    std::mt19937 rng(3);
    while (fed < input.size())
    {
        const std::size_t m = std::min<std::size_t>(input.size() - fed, 1 + rng() % 37);
        split.pushBlock(input.data() + fed, m);
        fed += m;
        std::vector<float> chunk(1 + rng() % 50);
        float* p = chunk.data();
        // Popping until nothing comes drains all outputs the new input made possible, whatever the
        // chunk size.
        for (std::size_t got; (got = split.PopBlock(&p, chunk.size())) > 0;)
            joined.insert(joined.end(), chunk.begin(), chunk.begin() + (long) got);
    }
    ASSERT_EQ(joined.size(), reference.size());
    for (std::size_t i = 0; i < joined.size(); ++i)
        ASSERT_EQ(joined[i], reference[i]) << i;
}

TEST(LanczosResampler, WrappingWritesAndRebasingKeepTheStreamIntact)
{
    // A ring of 64 samples wraps every few blocks and is rebased every few
    // hundred samples; the output must equal a single long computation.
    std::vector<float> input(20000);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = (float) std::sin(2.0 * pi * 997.0 * (double) i / 44100.0);
    Resampler big(44100, 48000, input.size());
    big.pushBlock(input.data(), input.size());
    const auto reference = popAll(big, 30000);

    Resampler small(44100, 48000, 7);
    ASSERT_EQ(small.getCapacity(), 64u);
    std::vector<float> joined;
    std::vector<float> chunk(16);
    int rebases = 0;
    // 20000 is not a multiple of 7, so the last push holds a single sample.
    for (std::size_t fed = 0; fed < input.size(); fed += 7)
    {
        small.pushBlock(input.data() + fed, std::min<std::size_t>(7, input.size() - fed));
        float* p = chunk.data();
        // Outputs must be drained before the next push, since a ring of 64 has little room beside
        // the window of 24 samples.
        for (std::size_t got; (got = small.PopBlock(&p, chunk.size())) > 0;)
            joined.insert(joined.end(), chunk.begin(), chunk.begin() + (long) got);
        const long before = small.getInputCount();
        small.rebase();
        // A rebase may leave the counters alone, so only a changed input count is tallied. This
        // proves that the test really exercised it.
        rebases += small.getInputCount() != before ? 1 : 0;
        // The count may not grow past four ring lengths, 256, however long the stream runs.
        // Holding 20000 samples to that takes more than 70 rebases.
        ASSERT_LE(small.getInputCount(), 4 * 64);
        ASSERT_GE(small.getPosition(), 0);
    }
    EXPECT_GT(rebases, 50);
    ASSERT_EQ(joined.size(), reference.size());
    for (std::size_t i = 0; i < joined.size(); ++i)
        ASSERT_EQ(joined[i], reference[i]) << i;
}

TEST(LanczosResampler, ConstantInputGivesTheSameConstantOut)
{
    for (auto rates :
         {std::pair{44100.0, 48000.0}, {48000.0, 44100.0}, {192000.0, 48000.0}, {47999.0, 48000.0}, {8000.0, 96000.0}})
    {
        Resampler r(rates.first, rates.second, 16384);
        const std::vector<float> ones(16384, 1.0f);
        r.pushBlock(ones.data(), ones.size());
        const auto out = popAll(r, 100000);
        ASSERT_GT(out.size(), 1000u);
        // After the window has filled, every output is 1 to float precision.
        const std::size_t settled = (std::size_t) std::ceil(2.0 * r.getHalfWidth() * rates.second / rates.first) + 2;
        for (std::size_t i = settled; i < out.size(); ++i)
            ASSERT_NEAR(out[i], 1.0f, 2e-6) << i;
    }
}

TEST_P(ResamplerKernelSet, DotProductsAgreeWithThePortableLoop)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    // The lengths lie below, at and between multiples of 4, 8 and 16, so full vectors and
    // leftovers both occur. 24, 146, 160 and 1280 are the tap counts of converters in the design
    // test.
    for (std::size_t n : {0u, 1u, 3u, 4u, 7u, 8u, 15u, 16u, 24u, 146u, 160u, 1280u})
    {
        std::vector<float> a(n), b(n);
        for (std::size_t i = 0; i < n; ++i)
        {
            a[i] = dist(rng);
            b[i] = dist(rng);
        }
        double exact = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            exact += (double) a[i] * (double) b[i];
        // Rounding errors of mixed sign add up roughly with the square root of the length, and so
        // does the tolerance.
        EXPECT_NEAR(set().dot(a.data(), b.data(), n), exact, 1e-5 * (1.0 + std::sqrt((double) n)));
        EXPECT_NEAR(dsp::kernels::dotPortable(a.data(), b.data(), n), exact, 1e-5 * (1.0 + std::sqrt((double) n)));

        // Four at once: each sum its own, offsets differing so lanes cannot mix.
        std::vector<float> big(n + 8, 0.5f);
        // The copy starts three floats in, at a different alignment, with 0.5 on both sides. A
        // read beyond the n values would pull that 0.5 into the sum.
        for (std::size_t i = 0; i < n; ++i)
            big[i + 3] = a[i];
        const float* as[4] = {a.data(), b.data(), big.data() + 3, a.data()};
        const float* bs[4] = {b.data(), b.data(), b.data(), a.data()};
        float sums[4];
        set().dot4(as, bs, n, sums);
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(sums[j], dsp::kernels::dotPortable(as[j], bs[j], n), 1e-5 * (1.0 + std::sqrt((double) n)))
                << "n " << n << " sum " << j;
        set().dot4Shared(as, b.data(), n, sums);
        // In the shared form all four sums use b as the second factor, so the last one is now a
        // times b and no longer a times a.
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(sums[j], dsp::kernels::dotPortable(as[j], b.data(), n), 1e-5 * (1.0 + std::sqrt((double) n)))
                << "n " << n << " shared sum " << j;
    }
}

TEST_P(ResamplerKernelSet, DecimatorsGiveTheSameSamplesHoweverTheStreamIsSplit)
{
    // Covers both converters of each case, so reference and split stream come from the same loops
    // and can be compared for exact equality.
    ForcedKernels forced(set());
    // Decimators compute outputs in groups of four sharing one window; an
    // output must come out the same whether it starts, ends or sits inside
    // a call, and again after clear().
    struct Case
    {
        double in, out;
    };
    for (const Case c : {Case{48000, 44100}, Case{96000, 48000}, Case{96000, 44100}, Case{192000, 48000},
                         Case{88200, 48000}})
    {
        SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out));
        std::vector<float> input(6000);
        std::mt19937 noise(5);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (auto& x : input)
            x = dist(noise);

        Resampler whole(c.in, c.out, input.size());
        whole.pushBlock(input.data(), input.size());
        const auto reference = popAll(whole, 10000);
        ASSERT_GT(reference.size(), 1000u);

        Resampler split(c.in, c.out, 400);
        // The second round repeats the input with other split points on the same converter. It
        // matches only if clear() removed both the old samples and the old position.
        for (int round = 0; round < 2; ++round)
        {
            std::vector<float> joined;
            std::mt19937 rng(9 + (unsigned) round);
            for (std::size_t fed = 0; fed < input.size();)
            {
                const std::size_t m = std::min<std::size_t>(input.size() - fed, 1 + rng() % 300);
                split.pushBlock(input.data() + fed, m);
                fed += m;
                // Chunks of 1 to 9 outputs begin and end at varying places within the groups of
                // four.
                std::vector<float> chunk(1 + rng() % 9);
                float* p = chunk.data();
                for (std::size_t got; (got = split.PopBlock(&p, chunk.size())) > 0;)
                    joined.insert(joined.end(), chunk.begin(), chunk.begin() + (long) got);
                split.rebase();
            }
            ASSERT_EQ(joined.size(), reference.size());
            for (std::size_t i = 0; i < joined.size(); ++i)
                ASSERT_EQ(joined[i], reference[i]) << "round " << round << " sample " << i;
            split.clear();
        }
    }
}

TEST(LanczosResampler, ConvertersOfOneRatePairShareTheirDesign)
{
    // The two converters differ only in block size, which must not influence the table. Every
    // seventh row is compared, 21 of the 147, with all its taps.
    Resampler first(48000, 44100, 512);
    Resampler second(48000, 44100, 64);
    Resampler other(44100, 48000, 512);
    for (int row = 0; row < first.getRows(); row += 7)
        for (int k = 0; k < first.getTaps(); ++k)
            ASSERT_EQ(first.coefficient(row, k), second.coefficient(row, k));
    // A converter made after the others are gone designs the table afresh.
    auto later = std::make_unique<Resampler>(44100, 48000, 512);
    EXPECT_EQ(later->coefficient(3, 5), other.coefficient(3, 5));
}

TEST_P(ResamplerKernelSet, PolyphaseRunsAgreeWithThePortableOne)
{
    // A synthetic run over random ring contents and rows, with and without
    // shifted tables, from every slot and for lengths around the group sizes.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    constexpr std::size_t capacity = 256;
    std::vector<float> ring(2 * capacity);
    // The second half mirrors the first, so a window that starts near the end reads straight on
    // without wrapping: a row of 152 from slot 255 ends at 406, inside the 512 floats.
    for (std::size_t i = 0; i < capacity; ++i)
        ring[i] = ring[i + capacity] = dist(rng);

    for (const std::size_t stride : {8u, 24u, 32u, 40u, 152u})
    {
        for (const bool shifted : {false, true})
        {
            const long phases = 7;
            // Holds four tables of seven rows each, one table for every slot in a group.
            std::vector<float, dsp::CacheAlignedAllocator<float>> filter(4 * (std::size_t) phases * stride);
            for (auto& c : filter)
                c = dist(rng);
            // Numerator 10, denominator 7: the output in slot j with phase p
            // starts this many samples after its group's first output.
            std::vector<int> shifts(4 * (std::size_t) phases, 0);
            // Going back j steps of 3 modulo 7 finds the phase of the group's first output; the
            // second modulo lifts negative results. For j = 2 and p = 1 that is 2, and (2 + 20) /
            // 7 gives 3 whole samples, leaving phase 1 as it should.
            for (long j = 0; j < 4; ++j)
                for (long p = 0; p < phases; ++p)
                    shifts[(std::size_t)(j * phases + p)] = (int) ((((p - 3 * j) % 7 + 7) % 7 + 10 * j) / 7);

            for (unsigned slot = 0; slot < 4; ++slot)
            {
                for (const std::size_t count : {0u, 1u, 3u, 4u, 5u, 8u, 9u, 21u})
                {
                    dsp::kernels::PolyphaseRun run;
                    run.ring = ring.data();
                    run.mask = capacity - 1;
                    run.filter = filter.data();
                    run.stride = stride;
                    // A negative start reaches back before the ring's origin: with the mask, -3
                    // becomes slot 253.
                    run.start = -3;
                    run.phase = 2;
                    // One output advances 10/7 input samples, which is startStep 1 and phaseStep
                    // 3. The two must agree with the numbers used for the shifts.
                    run.phaseStep = 3;
                    run.phases = phases;
                    run.startStep = 1;
                    run.shifts = shifted ? shifts.data() : nullptr;
                    run.slot = slot;
                    // The extra element keeps its 9 unless a loop writes more than count outputs,
                    // which a vector store at the end of a run could do.
                    std::vector<float> vector(count + 1, 9.0f), portable(count + 1, 9.0f);
                    set().polyphase(run, vector.data(), count);
                    dsp::kernels::polyphasePortable(run, portable.data(), count);
                    for (std::size_t i = 0; i < count; ++i)
                        ASSERT_NEAR(vector[i], portable[i], 1e-5 * std::sqrt((double) stride))
                            << "stride " << stride << " shifted " << shifted << " slot " << slot << " i " << i;
                    EXPECT_EQ(vector[count], 9.0f) << "wrote past the run";
                    EXPECT_EQ(portable[count], 9.0f) << "wrote past the run";
                }
            }
        }
    }
}

// The set's name becomes part of the test name, so one set can be picked with a filter. GoogleTest
// allows only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Sets, ResamplerKernelSet, ::testing::ValuesIn(kernelCases()),
                         [](const auto& param) { return std::string(param.param.name); });
