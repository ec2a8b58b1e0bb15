// The analogue stage's tables: their lookups against exact evaluation, their
// listed contents, and the edges of each lookup.
#include "pre/dsp/PreDspTables.h"
#include "tests/pre/dsp/AnalogueReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using namespace rezazu::pre;
namespace ref = rezazu::test::reference;
// Bound once, before the tests run; they all read this one const instance, so none can disturb
// another.
const PreDspTables& tables = preDspTables();
} // namespace

TEST(PreDspTables, FastLevelIsWithinMicroDecibels)
{
    // The levels are 20 log10 of the ratio, so halving 1.0 gives -6.0206 dB and doubling it gives
    // the same distance upwards.
    const auto& env = tables.envelopeTables;
    EXPECT_EQ(env.levelDb(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(env.levelDb(0.5f), -6.0206f);
    EXPECT_FLOAT_EQ(env.levelDb(2.0f), 6.0206f);

    // Within 5e-6 dB plus the float's own rounding of large levels.
    for (float r = 1.0e-12f; r < 1.0e6f; r *= 1.0007f)
    {
        const double exact = 20.0 * std::log10((double) r);
        // The second term grows with the result because a float near -240 dB is coarser than one
        // near 0: at r = 1e-12 the allowance is about 3.4e-5 dB. ASSERT ends the sweep of some
        // 59000 ratios at the first miss.
        ASSERT_LT(std::abs(env.levelDb(r) - exact), 5.0e-6 + 1.2e-7 * std::abs(exact)) << r;
    }

    // Zero and the floors; a subnormal takes the library logarithm.
    EXPECT_EQ(env.levelDb(0.0f, -120.0f), -120.0f);
    // A ratio of 1e-7 is -140 dB, so the floor passed in replaces it exactly.
    EXPECT_EQ(env.levelDb(1.0e-7f, -120.0f), -120.0f);
    EXPECT_EQ(env.levelDb(1.0e-40f, -100.0f), -100.0f);
    // With no floor passed, the default must lie below -800 dB. The tolerance is wide because a
    // subnormal float holds 1e-40 with fewer significant bits.
    EXPECT_NEAR(env.levelDb(1.0e-40f), 20.0 * std::log10(1.0e-40), 0.01);
    EXPECT_NEAR(env.levelDb(0.25f, -120.0f), -12.0412f, 1e-5f);
}

TEST(PreDspTables, FastDecibelsToGain)
{
    const auto& env = tables.envelopeTables;
    // Entry 2048 is the table's -6 dB end, 10^(-6/20). The -6.5 dB case below lies past it and
    // must still follow the power instead of sticking at that end.
    EXPECT_FLOAT_EQ(env.dbToGain(-6.0f), env.gain[2048]);
    EXPECT_FLOAT_EQ(env.gain[2048], std::pow(10.0f, -0.3f));
    EXPECT_FLOAT_EQ(env.dbToGain(-6.5f), std::pow(10.0f, -0.325f));
    EXPECT_EQ(env.dbToGain(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(env.dbToGain(3.0f), std::pow(10.0f, 0.15f));
    // From -100 dB down the gain is exactly zero, not the 1e-5 the formula would give; NaN also
    // ends up silent.
    EXPECT_EQ(env.dbToGain(-100.0f), 0.0f);
    EXPECT_EQ(env.dbToGain(-200.0f), 0.0f);
    EXPECT_EQ(env.dbToGain(NAN), 0.0f);
    double worst = 0.0;
    for (float d = -6.0f; d <= 0.0f; d += 0.0001f)
        worst = std::max(worst, std::abs(env.dbToGain(d) / std::pow(10.0, d / 20.0) - 1.0));
    // The error is a ratio, so 1e-6 means about 8.7e-6 dB anywhere in the table's range.
    EXPECT_LT(worst, 1.0e-6);
    // Outside the table's range the in-range form stays at its ends.
    EXPECT_EQ(env.tableGain(2.0f), 1.0f);
    // Here -9 dB returns the -6 dB gain, so a caller of tableGain must keep its argument within -6
    // to 0 dB or use dbToGain.
    EXPECT_FLOAT_EQ(env.tableGain(-9.0f), env.gain[2048]);
}

TEST(PreDspTables, PowerCurvesFollowThePower)
{
    const std::pair<const PowerCurve*, double> curves[] = {
        {&tables.sslActivityPower, 1.18},     {&tables.neveDrivePower, 4.45},
        {&tables.p1DrivePower, 1.2},          {&tables.electrodyneDrivePower, 2.07},
        {&tables.greatRiverDrivePower, 1.34}, {&tables.greatRiverShapePower, 1.25}};
    const auto& env = tables.envelopeTables;
    for (const auto& [curve, gamma] : curves)
    {
        SCOPED_TRACE(gamma);
        EXPECT_FLOAT_EQ(curve->exponent, (float) gamma);
        EXPECT_FLOAT_EQ((*curve)(0.5f, env), (float) std::pow(0.5, gamma));
        // This input is half a table step above zero, and the tolerance is relative. A straight
        // line from 0 to entry 1 would be 2^3.45, about 11 times, too large for the exponent 4.45.
        EXPECT_NEAR((*curve)(0x1.0p-13f, env), std::pow(0x1.0p-13, gamma), 3.0e-6 * std::pow(0x1.0p-13, gamma));
        EXPECT_EQ((*curve)(0.0f, env), 0.0f);
        // Negative inputs and NaN read as zero, where std::pow with these fractional exponents
        // would return NaN.
        EXPECT_EQ((*curve)(-0.5f, env), 0.0f);
        EXPECT_EQ((*curve)(NAN, env), 0.0f);
        EXPECT_EQ((*curve)(1.0f, env), 1.0f);
        EXPECT_EQ((*curve)(7.0f, env), 1.0f);
        EXPECT_EQ(curve->value(4096), 1.0f);
        // Slopes are per table step, not per unit of input: the derivative of v^gamma at 1 is
        // gamma, and one step is 1/4096.
        EXPECT_FLOAT_EQ(curve->slope(4096), (float) (gamma / 4096.0));
        double worst = 0.0;
        // Starting at 2^-16, a sixteenth of a table step, the geometric sweep puts many probes in
        // the small inputs that even spacing would mostly miss.
        for (float v = 0x1.0p-16f; v < 1.0f; v *= 1.001f)
            worst = std::max(worst, std::abs((*curve)(v, env) - std::pow((double) v, gamma)));
        EXPECT_LT(worst, 2.0e-7);
    }
}

TEST(PreDspTables, HarmonicCurvesFollowTheirSeries)
{
    // The name is also the key by which the reference finds the matching series, so pointer and
    // string must stay paired.
    const std::pair<const HarmonicCurve*, const char*> curves[] = {
        {&tables.transformerFlatTable, "transformerFlatTable"},
        {&tables.transformerLowTable, "transformerLowTable"},
        {&tables.apiHarmonics, "apiHarmonics"},
        {&tables.neveCleanHarmonics, "neveCleanHarmonics"},
        {&tables.neveDrivenHarmonics, "neveDrivenHarmonics"},
        {&tables.p1CleanHarmonics, "p1CleanHarmonics"},
        {&tables.p1DrivenHarmonics, "p1DrivenHarmonics"},
        {&tables.electrodyneCleanHarmonics, "electrodyneCleanHarmonics"},
        {&tables.electrodyneDrivenHarmonics, "electrodyneDrivenHarmonics"},
        {&tables.greatRiverCleanHarmonics, "greatRiverCleanHarmonics"},
        {&tables.greatRiverDrivenHarmonics, "greatRiverDrivenHarmonics"},
    };
    // A fixed seed probes every curve with a repeatable sequence of positions.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> position(-1.0f, 1.0f);
    for (const auto& [curve, name] : curves)
    {
        SCOPED_TRACE(name);
        double scale = 0.0;
        // Every 64th entry is enough to estimate the curve's peak, which makes the error limit
        // below proportional to its size.
        for (int i = 0; i < HarmonicCurve::size; i += 64)
            scale = std::max(scale, (double) std::abs(curve->value(i)));
        double worst = 0.0;
        for (int i = 0; i < 20000; ++i)
        {
            const float w = position(rng);
            worst = std::max(worst, std::abs((*curve)(w) -ref::curve(name, w)));
        }
        EXPECT_LT(worst, 1.0e-6 * scale + 1.0e-12);

        // The ends read entries 0 and 16384 (T_k(1) = 1, T_k(-1) = (-1)^k),
        // and positions beyond them read the same.
        EXPECT_FLOAT_EQ((*curve)(1.0f), (float) ref::curve(name, 1.0));
        EXPECT_FLOAT_EQ((*curve)(-1.0f), (float) ref::curve(name, -1.0));
        EXPECT_EQ((*curve)(1.0f), curve->value(16384));
        EXPECT_EQ((*curve)(-1.0f), curve->value(0));
        EXPECT_EQ((*curve)(3.0f), curve->value(16384));
        // NaN must land on a valid index; it reads the same entry as -1.
        EXPECT_EQ((*curve)(NAN), curve->value(0));
        // Table positions land on their entries.
        for (int i : {1, 777, 8192, 16383})
            EXPECT_EQ((*curve)((float) i * 0x1.0p-13f - 1.0f), curve->value(i)) << i;
    }
}

TEST(PreDspTables, SaturationNormalisations)
{
    for (int k = 0; k < characterCount; ++k)
    {
        const double a = characterShapes[(size_t) k].a, beta = characterShapes[(size_t) k].beta;
        const auto& n = tables.saturationNormalisations[(size_t) k];
        // The 0.001 floor takes effect once a falls to about 0.001, where tanh(a) is nearly a
        // itself.
        EXPECT_NEAR(n[0], std::max(std::tanh(a), 0.001), 1e-6) << k;
        EXPECT_NEAR(n[1], std::tanh(a * beta), 1e-6) << k;
        // This is the rise of tanh(a * (x + beta)) from x = 0 to x = 1, and n[1] is its value at x
        // = 0. For a = 1 and beta = 0.5 that is 0.9051 - 0.4621 = 0.4430. Only the rise has a
        // floor, not the offset.
        EXPECT_NEAR(n[2], std::max(std::tanh(a * (1 + beta)) - std::tanh(a * beta), 0.001), 1e-6) << k;
    }
}

TEST(PreDspTables, AmountRowsHoldTheListedEntries)
{
    const auto& rows = tables.harmonicAmountRows;
    const std::pair<const float*, int> mine[] = {{rows.row0.entries.data(), 17}, {rows.row1.entries.data(), 17},
                                                 {rows.row2.entries.data(), 17}, {rows.row3.entries.data(), 17},
                                                 {rows.row4.entries.data(), 49}, {rows.row5.entries.data(), 49}};
    int total = 0;
    for (size_t r = 0; r < 6; ++r)
    {
        const auto& expected = ref::rows()[r];
        // The lengths must agree before the loop below indexes both arrays by the same count.
        ASSERT_EQ((int) expected.size(), mine[r].second) << r;
        total += mine[r].second;
        for (int i = 0; i < mine[r].second; ++i)
            EXPECT_FLOAT_EQ(mine[r].first[i], (float) expected[(size_t) i]) << r << " " << i;
    }
    // Four rows of 17 and two of 49 make 68 + 98 = 166.
    EXPECT_EQ(total, 166);

    // Linear between an index and the next, capped at the end, clamped.
    EXPECT_FLOAT_EQ(rows.row0(15.5f), 0.5f * (0.00633656f + 2.24449f));
    EXPECT_FLOAT_EQ(rows.row0(16.0f), 2.24449f);
    EXPECT_FLOAT_EQ(rows.row0(40.0f), 2.24449f);
    EXPECT_FLOAT_EQ(rows.row0(-3.0f), 0.0040247f);
    // Index 40.25 lies a quarter of the way from entry 40 to entry 41, which gives about 3.4153.
    EXPECT_FLOAT_EQ(rows.row4(40.25f), 2.21476f + 0.25f * (7.01686f - 2.21476f));
    EXPECT_FLOAT_EQ(rows.row5(48.0f), -5.98392f);
    EXPECT_FLOAT_EQ(rows.row3(NAN), 0.0f);
}

TEST(PreDspTables, LanesReadAsSingleSamplesWhetherTheyShareACellOrNot)
{
    // A slowly moving position keeps all lanes in one cell, which is read
    // once; lanes in different cells read their own. Both as single samples.
    using Lanes = rezazu::dsp::Float4;
    const auto& env = tables.envelopeTables;
    // In the 4096-step power table the first set falls at 1228.84 to 1228.96, all in cell 1228,
    // while the second falls in cells 409, 1228, 3153 and 0.
    const Lanes sameCell{0.30001f, 0.30002f, 0.30003f, 0.30004f}, spread{0.1f, 0.30002f, 0.77f, 0.0001f};
    for (const Lanes& v : {sameCell, spread})
    {
        const Lanes power = tables.neveDrivePower(v, env);
        // The mapping takes 0..1 to indices 12..48, ending on the row's last entry; the first set
        // stays in cell 22 here as well.
        const Lanes amount = tables.harmonicAmountRows.row4(36.0f * v + 12.0f);
        const Lanes level = env.levelDb(v, -120.0f);
        for (int l = 0; l < 4; ++l)
        {
            // The comparison is exact, so the lane code must round just as the single-sample code
            // does, whichever way the cells are read.
            EXPECT_EQ(power[l], tables.neveDrivePower(v[l], env)) << l;
            EXPECT_EQ(amount[l], tables.harmonicAmountRows.row4(36.0f * v[l] + 12.0f)) << l;
            EXPECT_EQ(level[l], env.levelDb(v[l], -120.0f)) << l;
        }
    }
}
