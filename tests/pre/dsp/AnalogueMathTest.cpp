// The analogue stage's fast functions against double precision, and its drive
// terms taken once per block: at rest and saturated they are exactly what the
// lookups give over the whole range the block uses them for.
#include "pre/dsp/AnalogueMath.h"
#include "pre/dsp/AnalogueDrive.h"
#include "pre/dsp/AnalogueShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using namespace rezazu::pre;
using namespace rezazu::pre::analogue;
using Lanes = rezazu::dsp::Float4;
} // namespace

TEST(AnalogueMath, DecibelGainFollowsThePowerOfTenAndKeepsTheTableRange)
{
    double worst = 0.0;
    for (float d = -6.0f; d <= 0.0f; d += 0.0001f)
        worst = std::max(worst, std::abs(decibelGain(d) / std::pow(10.0, d / 20.0) - 1.0));
    EXPECT_LT(worst, 2.0e-7);
    // Outside -6..0 dB the nearer end, NaN as 0 dB, as the gain table reads.
    EXPECT_FLOAT_EQ(decibelGain(-9.0f), decibelGain(-6.0f));
    EXPECT_FLOAT_EQ(decibelGain(2.0f), decibelGain(0.0f));
    EXPECT_FLOAT_EQ(decibelGain(NAN), decibelGain(0.0f));
    EXPECT_NEAR(decibelGain(0.0f), 1.0f, 2.0e-7f);
    // Lanes give what single floats give.
    const Lanes d{-5.5f, -0.25f, 0.0f, -3.0f};
    const Lanes g = decibelGain(d);
    for (int l = 0; l < 4; ++l)
        EXPECT_EQ(g[l], decibelGain(d[l]));
}

TEST(AnalogueMath, ExponentialAndTanhAreWithinAFewFloatRoundings)
{
    double worstExp = 0.0;
    for (float x = -20.0f; x <= 20.0f; x += 0.00037f)
        worstExp = std::max(worstExp, std::abs(smallExp(x) / std::exp((double) x) - 1.0));
    EXPECT_LT(worstExp, 2.0e-7);

    // The pair with each saturation's shift, through and beyond +-9.
    for (const float shift : {0.0375f, 0.2f, 0.2275f, 0.041f})
    {
        SCOPED_TRACE(shift);
        const float shiftExp = std::exp(2.0f * shift);
        double worst = 0.0;
        for (float x = -12.0f; x <= 12.0f; x += 0.0003f)
        {
            float first, second;
            tanhPair(x, shiftExp, first, second);
            worst = std::max(worst, std::abs(first - std::tanh((double) x)));
            worst = std::max(worst, std::abs(second - std::tanh((double) x + shift)));
        }
        EXPECT_LT(worst, 3.0e-7);
    }
    float zero, shifted;
    tanhPair(0.0f, 1.0f, zero, shifted);
    EXPECT_EQ(zero, 0.0f);

    for (const float y : {0.35f, 1.0f, 3.15f})
    {
        double worst = 0.0;
        for (float x = -10.0f; x <= 10.0f; x += 0.0007f)
            worst = std::max(worst, std::abs(tanhOver(x, y) - std::tanh((double) y * x) / y));
        EXPECT_LT(worst, 3.0e-7 / y) << y;
    }
}

namespace
{
template <int T>
void expectRestAndSaturationAreTheLookups()
{
    const auto& tables = preDspTables();
    const auto block = DriveRest::of<T, Lanes>(tables);
    auto expectSame = [](const DriveTerms<Lanes>& got, const DriveTerms<float>& want, float b)
    {
        for (int l = 0; l < 4; ++l)
        {
            ASSERT_EQ(got.amount[l], want.amount) << b;
            ASSERT_EQ(got.beta[l], want.beta) << b;
            ASSERT_EQ(got.trimGain[l], want.trimGain) << b;
        }
    };
    // Every heat up to the rest edge gives the terms of b = 0, lane by lane.
    for (float b = 0.0f; b <= restBelow(T); b += 1.0e-4f)
    {
        const Lanes heat{b, 0.5f * b, 0.0f, b};
        expectSame(driveTerms<T, Lanes>(heat, tables), block.rest, b);
    }
    expectSame(driveTerms<T, Lanes>(Lanes{} + 1.0f, tables), block.full, 1.0f);

    // The block's values stand in only where every lane rests or saturates.
    const Lanes mixed{0.0f, 0.6f, 1.0f, 0.2f};
    const auto looked = driveTerms<T, Lanes>(mixed, tables);
    const auto taken = driveTermsFor<T, Lanes>(mixed, tables, &block);
    for (int l = 0; l < 4; ++l)
        EXPECT_EQ(taken.amount[l], looked.amount[l]);
    expectSame(driveTermsFor<T, Lanes>(Lanes{} + 1.0f, tables, &block), block.full, 1.0f);
}
} // namespace

TEST(AnalogueDrive, TermsAtRestAndSaturatedAreTheLookups)
{
    {
        SCOPED_TRACE("1073");
        expectRestAndSaturationAreTheLookups<1>();
    }
    {
        SCOPED_TRACE("A-Designs P1");
        expectRestAndSaturationAreTheLookups<2>();
    }
    {
        SCOPED_TRACE("Electrodyne");
        expectRestAndSaturationAreTheLookups<3>();
    }
    {
        SCOPED_TRACE("Great River");
        expectRestAndSaturationAreTheLookups<4>();
    }
    {
        SCOPED_TRACE("SSL 4000");
        expectRestAndSaturationAreTheLookups<7>();
    }
}

TEST(AnalogueDrive, RestEdgesSitJustBelowWhereTheTermsStartToMove)
{
    // 1 % below the edge of each flat range: a little above it some term
    // already moves, so the rest range is not needlessly small.
    const auto& tables = preDspTables();
    auto moves = [&](auto character, float b)
    {
        constexpr int T = decltype(character)::value;
        const auto at = driveTerms<T, float>(b, tables);
        const auto rest = driveTerms<T, float>(0.0f, tables);
        return at.amount != rest.amount || at.beta != rest.beta || at.trimGain != rest.trimGain;
    };
    EXPECT_TRUE(moves(std::integral_constant<int, 2>{}, restBelow(2) / 0.99f * 1.02f));
    EXPECT_TRUE(moves(std::integral_constant<int, 3>{}, restBelow(3) / 0.99f * 1.02f));
    EXPECT_TRUE(moves(std::integral_constant<int, 4>{}, restBelow(4) / 0.99f * 1.02f));
    EXPECT_TRUE(moves(std::integral_constant<int, 7>{}, restBelow(7) + 0.01f));
}

TEST(AnalogueDrive, LoudLaneSkipsOnlyWhereTheHeatIsFull)
{
    // From the block's full-heat level on, the heat the level table gives is
    // exactly 1; a little below it, it is not. For the Transformer pair's
    // driven level, the same from an envelope of 2 on.
    const auto& env = preDspTables().envelopeTables;
    auto heat = [&](float e, float drive, float push)
    { return unit01((env.levelDb(e, -120.0f) + 15.0f) * (1.0f / 36.0f) + drive + push); };
    for (float drive : {0.0f, 0.15f, 0.6f, 1.0f})
        for (float push : {0.0f, 0.05f, 0.2f})
        {
            SCOPED_TRACE(std::to_string(drive) + " " + std::to_string(push));
            const float from = BlockValues::fullHeatLevel(drive, push);
            ASSERT_TRUE(std::isfinite(from));
            for (float e = from; e < 20.0f * from; e *= 1.0001f)
                ASSERT_EQ(heat(e, drive, push), 1.0f) << e;
            EXPECT_LT(heat(from * 0.995f, drive, push), 1.0f);
        }
    for (float e = 2.0f; e < 100.0f; e *= 1.0001f)
        ASSERT_EQ(smooth01((env.levelDb(e, -100.0f) + 18.0f) * (1.0f / 24.0f)), 1.0f) << e;
    EXPECT_EQ(BlockValues::fullHeatLevel(-20.0f, 0.0f), HUGE_VALF);
}

namespace
{
/** control<T>() over quiet and loud envelopes gives the same values with the
    block's level shortcuts as without them. */
template <int T>
void expectShortcutsChangeNothing()
{
    const auto& tables = preDspTables();
    for (float drive : {0.0f, 0.15f, 0.6f, 1.0f})
        for (float push : {0.0f, 0.2f})
        {
            const DriveRest rest = DriveRest::of<T, Lanes>(tables);
            BlockValues plain{&tables, drive, push, 1.0f, TransformerBlockSettings::forBlock(T, drive), 1.0f};
            BlockValues quick = plain;
            quick.drive = &rest;
            quick.fullHeatFrom = BlockValues::fullHeatLevel(drive, push);
            quick.quietHeatBelow = BlockValues::quietHeatLevel(quietHeat(T), drive, push);
            for (float e = 1.0e-4f; e < 30.0f; e *= 1.013f)
            {
                Moved<Lanes> m{};
                m.levelEnvelope = Lanes{e, e * 1.001f, e * 1.002f, e * 1.003f};
                m.smoothedEnvelope = 0.7f * m.levelEnvelope;
                m.lowEnvelope = 0.4f * m.levelEnvelope;
                m.upperEnvelope = 0.5f * m.levelEnvelope;
                m.drivenEnvelope = 1.5f * m.levelEnvelope;
                const auto a = control<T>(m, plain), b = control<T>(m, quick);
                for (int l = 0; l < 4; ++l)
                {
                    if constexpr (T != transformerPair)
                    {
                        ASSERT_EQ(a.hot[l], b.hot[l]) << e;
                        ASSERT_EQ(a.sLow[l], b.sLow[l]) << e;
                    }
                    ASSERT_EQ(a.gain[l], b.gain[l]) << e << " " << drive << " " << push;
                    // The Transformer pair's heat part counts only above 0.
                    if (T != transformerPair || a.amount[l] > 0.0f || b.amount[l] > 0.0f)
                    {
                        ASSERT_EQ(a.amount[l], b.amount[l]) << e << " " << drive << " " << push;
                    }
                    if constexpr (T == 0)
                    {
                        ASSERT_EQ(a.lambda[l], b.lambda[l]) << e;
                    }
                    else
                    {
                        ASSERT_EQ(a.harmonicScale[l], b.harmonicScale[l]) << e << " " << drive << " " << push;
                    }
                    if constexpr (hasDriveTerms(T))
                    {
                        ASSERT_EQ(a.beta[l], b.beta[l]) << e;
                    }
                }
            }
        }
}
} // namespace

TEST(AnalogueShape, BlockShortcutsGiveTheLookedUpControlValues)
{
    expectShortcutsChangeNothing<0>();
    expectShortcutsChangeNothing<1>();
    expectShortcutsChangeNothing<2>();
    expectShortcutsChangeNothing<3>();
    expectShortcutsChangeNothing<4>();
    expectShortcutsChangeNothing<5>();
    expectShortcutsChangeNothing<6>();
    expectShortcutsChangeNothing<7>();
}
