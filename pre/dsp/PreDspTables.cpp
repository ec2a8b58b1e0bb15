/*
 * Computes the lookup tables of the analogue stage once, in double where precision matters, and
 * stores them as float. The constructor fills level and gain tables, then saturation constants per
 * character, then harmonic and power curves from the coefficients and exponents given here, and
 * last the amount rows. Curves are stored as value and slope pairs, with the slope scaled to one
 * table step, which is the form the Hermite readers in the header expect. The accessor at the end
 * owns the single instance and hands out a const reference, so readers share it without locking
 * after construction.
 */
#include "pre/dsp/PreDspTables.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace rezazu::pre
{
namespace
{
/** Chebyshev coefficients c2..c32 of the eleven harmonic curves, in the order
    of CurveCoefficients below. */
using Coefficients = std::array<double, 31>;

// Entry j of a row weights harmonic j + 2, because fillCurve pairs c[k - 1] with T_(k+1). There is
// no constant or linear term, so a full-scale cosine yields harmonics from the second up, since
// T_n(cos x) = cos(n x). The even terms are not zero at the centre of the curve, so a curve need
// not pass through 0 there.
constexpr std::array<Coefficients, 11> curveCoefficients{{
    // transformerFlatTable
    {{-1.5e-05, 8.8e-05, 4.8e-06, -3.6e-06, 7e-07,   8e-07,   5e-07,   -4e-07,  3.5e-07, 3e-07,   2.7e-07,
      2.4e-07,  2.2e-07, 2e-07,   1.8e-07,  1.6e-07, 1.5e-07, 1.4e-07, 1.3e-07, 1.2e-07, 1.1e-07, 1e-07,
      9e-08,    8e-08,   7.5e-08, 7e-08,    6.5e-08, 6e-08,   5.5e-08, 5e-08,   4.6e-08}},
    // transformerLowTable
    {{-8.3e-05, 0.000688, 1.1e-05, -0.000157, 2e-06,   4.9e-05, 8e-07,   -1.8e-05, 6e-07,  7.5e-06, 5e-07,
      3.5e-06,  4e-07,    2.2e-06, 3.5e-07,   1.6e-06, 3e-07,   1.2e-06, 2.7e-07,  9e-07,  2.4e-07, 7.5e-07,
      2.1e-07,  6.2e-07,  1.9e-07, 5.2e-07,   1.7e-07, 4.4e-07, 1.5e-07, 3.8e-07,  1.4e-07}},
    // apiHarmonics
    {{9.039e-06, 6.903e-05, 9.29e-06,  6.523e-06, 1.809e-06, 4.532e-06, 4.527e-06, 1.757e-06,
      1.728e-06, 1.44e-06,  3.08e-06,  4.988e-06, 4.544e-06, 1.358e-06, 3.236e-06, 6.952e-06,
      5.153e-06, 1.071e-06, 3.248e-06, 1.849e-06, 2.239e-06, 4.596e-06, 2.558e-06, 2.343e-06,
      6.137e-06, 7.928e-06, 2.294e-06, 1.539e-06, 2.017e-06, 4.811e-06, 5.56e-06}},
    // neveCleanHarmonics
    {{0.2564,   0.9554,   0.1079,   0.08934,  0.03454,  0.007706, 0.007254, 0.009565,  0.007376, 0.004162, 0.006408,
      0.003752, 0.003855, 0.002743, 0.004747, 0.003504, 0.005232, 0.003974, 0.0002415, 0.004186, 0.00384,  0.003126,
      0.001756, 0.004322, 0.001945, 0.008377, 0.004366, 0.006062, 0.005022, 0.004829,  0.002485}},
    // neveDrivenHarmonics
    {{0.5713,  0.5112,  0.4278,  0.3408,  0.2505,   0.1661,  0.09367,  0.04194,  0.03013, 0.04389,  0.0502,
      0.04622, 0.03517, 0.02205, 0.01393, 0.01639,  0.0209,  0.02198,  0.01922,  0.01412, 0.009574, 0.009165,
      0.01155, 0.01304, 0.01246, 0.01013, 0.007426, 0.00641, 0.007513, 0.008738, 0.008839}},
    // p1CleanHarmonics
    {{0.5877,  0.7172,  0.06616, 0.03739,   0.06788, 0.03985, 0.1303,  0.1016,  0.08092, 0.07927, 0.02992,
      0.1307,  0.02861, 0.0595,  0.0006418, 0.05337, 0.06157, 0.06208, 0.04583, 0.08625, 0.1334,  0.06359,
      0.06031, 0.02394, 0.08597, 0.04878,   0.06168, 0.02319, 0.04104, 0.06044, 0.01369}},
    // p1DrivenHarmonics
    {{0.694,    0.7162,   0.06971,   0.02105,  0.0061,    0.006587, 0.00312,   0.001823, 0.0008343, 0.001298, 0.002737,
      0.001273, 0.002811, 0.002411,  0.002609, 0.001347,  0.00176,  0.0006394, 0.001351, 0.00129,   0.001443, 0.0002979,
      0.001462, 0.001234, 0.0005455, 0.001432, 0.0006426, 0.001143, 0.0003204, 0.001677, 0.001424}},
    // electrodyneCleanHarmonics
    {{0.9345,   0.2926,  0.05552, 0.105,   0.07053, 0.05286,  0.07229, 0.01682,  0.05877, 0.002809, 0.05599,
      0.01986,  0.03831, 0.01851, 0.03086, 0.01876, 0.01731,  0.03227, 0.004043, 0.02036, 0.011,    0.01179,
      0.008553, 0.01689, 0.02131, 0.01436, 0.01128, 0.003927, 0.02011, 0.00294,  0.007551}},
    // electrodyneDrivenHarmonics
    {{0.03495,   0.9833,   0.01008,  0.02367,  0.007675, 0.1536,   0.008036, 0.05214,  0.001065, 0.04237, 0.005798,
      0.04094,   0.001933, 0.005941, 0.003427, 0.02598,  0.003199, 0.00778,  0.001153, 0.01334,  0.00317, 0.01129,
      0.0006734, 0.003997, 0.002369, 0.009992, 0.001776, 0.001885, 0.001143, 0.00652,  0.002164}},
    // greatRiverCleanHarmonics
    {{0.6852,  0.6946,  0.06801, 0.03586, 0.02899, 0.009504, 0.02953, 0.01851, 0.01434, 0.0471,   0.01949,
      0.01674, 0.01691, 0.01994, 0.01192, 0.01079, 0.02273,  0.01424, 0.01767, 0.04804, 0.009628, 0.01814,
      0.03324, 0.01933, 0.02091, 0.01963, 0.0216,  0.0215,   0.02984, 0.1654,  0.02696}},
    // greatRiverDrivenHarmonics
    {{0.9553,   0.08796,  0.26,     0.0316,   0.05061,  0.03931,  0.06817,  0.002395, 0.02692,   0.006263, 0.017,
      0.01291,  0.02324,  0.001164, 0.00738,  0.007671, 0.01038,  0.005478, 0.01042,  0.0008207, 0.002883, 0.006849,
      0.007421, 0.002753, 0.005154, 0.002074, 0.001888, 0.005487, 0.005536, 0.001407, 0.002596}},
}};

// Unscoped, so that the names convert to array indices without a cast. A curve added or moved here
// must be added or moved at the same place in curveCoefficients, or the constructor fills tables
// from the wrong row.
enum CurveCoefficients
{
    transformerFlat,
    transformerLow,
    api,
    neveClean,
    neveDriven,
    p1Clean,
    p1Driven,
    electrodyneClean,
    electrodyneDriven,
    greatRiverClean,
    greatRiverDriven
};

/** value[i] = sum c_k T_k(x) and slope[i] = 2^-13 sum c_k T_k'(x) at
    x = i 2^-13 - 1, by the Chebyshev recurrences, in double. */
void fillCurve(HarmonicCurve& curve, const Coefficients& c)
{
    for (int i = 0; i < HarmonicCurve::size; ++i)
    {
        // Exact in double: i = 0 gives -1, 8192 gives 0 and 16384 gives 1, so both ends of the
        // range are true table points.
        const double x = i * 0x1.0p-13 - 1.0;
        double t0 = 1.0, t1 = x;   // T_(k-1), T_k with k = 1
        double d0 = 0.0, d1 = 1.0; // T'_(k-1), T'_k
        double value = 0.0, slope = 0.0;
        for (int k = 1; k < 32; ++k)
        {
            // The first pass, k = 1, already produces T_2. At x = 0.5 it gives t2 = 2 * 0.5 * 0.5
            // - 1 = -0.5.
            const double t2 = 2.0 * x * t1 - t0;
            // The derivative of the recurrence above, so it needs T_k and must run before t1 is
            // shifted. At x = 0.5 the first pass gives 1 + 1 - 0 = 2, which is T_2' = 4x. Unlike
            // the trigonometric form of the derivative, it needs no division that fails at x = -1
            // or 1.
            const double d2 = 2.0 * t1 + 2.0 * x * d1 - d0;
            value += c[(std::size_t) k - 1] * t2; // harmonic k + 1
            slope += c[(std::size_t) k - 1] * d2;
            t0 = t1;
            t1 = t2;
            d0 = d1;
            d1 = d2;
        }
        // Value and slope sit side by side, so entries i and i + 1 are four consecutive floats,
        // which readHermite loads together.
        curve.pairs[2 * (std::size_t) i] = (float) value;
        // Scaled from slope per unit of x to slope per table step, because the interpolation runs
        // its fraction from 0 to 1 across one step.
        curve.pairs[2 * (std::size_t) i + 1] = (float) (slope * 0x1.0p-13);
    }
}

/** value[i] = v^gamma, slope[i] = gamma v^(gamma - 1) / 4096 at v = i / 4096,
    and (1, gamma / 4096) at the end. */
void fillPower(PowerCurve& curve, double gamma)
{
    for (int i = 0; i < PowerCurve::size - 1; ++i)
    {
        const double v = i / 4096.0;
        // At i = 0 this is gamma * 0^(gamma - 1), which is 0 as long as gamma is above 1. An
        // exponent below 1 would store an infinite slope in the first pair and spoil the first
        // cell.
        const double slope = gamma * std::pow(v, gamma - 1.0);
        curve.pairs[2 * (std::size_t) i] = (float) std::pow(v, gamma);
        curve.pairs[2 * (std::size_t) i + 1] = (float) (slope / 4096.0);
    }
    // Pair 4096, at floats 8192 and 8193, is written directly so that the curve ends on exactly 1.
    // The lookup caps its index at 4095 and so reads this pair as the right-hand end of the last
    // cell.
    curve.pairs[2 * PowerCurve::size - 2] = 1.0f;
    curve.pairs[2 * PowerCurve::size - 1] = (float) (gamma / 4096.0);
    // The lookup needs the exponent itself for positions below 1 / 4096, where it computes the
    // power directly instead of reading the table.
    curve.exponent = (float) gamma;
}

/** A row from runs of equal entries; the last entry is repeated once more. */
template <std::size_t N>
constexpr AmountRow<N> row(std::initializer_list<std::pair<float, int>> runs)
{
    // Starts at zero, so runs that add up to fewer than N entries leave zeros behind them, while
    // surplus entries are dropped by the i < N test. Neither case is reported, so the counts of a
    // row should add up to N.
    AmountRow<N> r{};
    std::size_t i = 0;
    for (const auto& [value, count] : runs)
        for (int k = 0; k < count && i < N; ++k)
            r.entries[i++] = value;
    // At the top position the row lookup has index N - 1 and still reads the entry after it, with
    // weight 0. The copy keeps that read inside the array.
    r.entries[N] = r.entries[N - 1];
    return r;
}
} // namespace

PreDspTables::PreDspTables()
{
    // The 2049th entry closes the last cell, as both lookups read index + 1. log[2048] is 6.0206
    // dB, the same as one octave, so the level is continuous across powers of two. For r = 3 = 2 *
    // 1.5 the lookup adds 6.0206 and log[1024] = 3.5218 to get 9.5424 dB. For -3 dB the gain
    // lookup lands on gain[1024], about 0.7079.
    for (int i = 0; i < EnvelopeTables::size; ++i)
    {
        envelopeTables.log[(std::size_t) i] = (float) (20.0 * std::log10(1.0 + i * 0x1.0p-11));
        envelopeTables.gain[(std::size_t) i] = (float) std::pow(10.0, -0.3 * i * 0x1.0p-11);
    }

    for (std::size_t k = 0; k < characterShapes.size(); ++k)
    {
        const float a = characterShapes[k].a, beta = characterShapes[k].beta;
        // The saturator's value at zero input, caused by the bias alone. Taking it off the biased
        // full-scale value below leaves the span from rest to full scale.
        const float n1 = std::tanh(a * beta);
        // The floors keep the first and third entries above zero even for a very small steepness.
        // With the present shapes they do not take effect: the smallest a is 1.65, whose tanh is
        // about 0.929.
        saturationNormalisations[k] = {std::max(std::tanh(a), 0.001f), n1,
                                       std::max(std::tanh(a * (1.0f + beta)) - n1, 0.001f)};
        // For a = 4.1 and beta = 0.01 this is e^0.082, about 1.0855.
        saturationShifts[k] = (float) std::exp(2.0 * (double) (a * beta));
    }

    fillCurve(transformerFlatTable, curveCoefficients[transformerFlat]);
    fillCurve(transformerLowTable, curveCoefficients[transformerLow]);
    fillCurve(apiHarmonics, curveCoefficients[api]);
    fillCurve(neveCleanHarmonics, curveCoefficients[neveClean]);
    fillCurve(neveDrivenHarmonics, curveCoefficients[neveDriven]);
    fillCurve(p1CleanHarmonics, curveCoefficients[p1Clean]);
    fillCurve(p1DrivenHarmonics, curveCoefficients[p1Driven]);
    fillCurve(electrodyneCleanHarmonics, curveCoefficients[electrodyneClean]);
    fillCurve(electrodyneDrivenHarmonics, curveCoefficients[electrodyneDriven]);
    fillCurve(greatRiverCleanHarmonics, curveCoefficients[greatRiverClean]);
    fillCurve(greatRiverDrivenHarmonics, curveCoefficients[greatRiverDriven]);

    // The six exponents are above 1, as fillPower needs for a finite slope at 0. The larger the
    // exponent, the later the curve rises: at v = 0.5, 1.18 gives about 0.441 but 4.45 only about
    // 0.046.
    fillPower(sslActivityPower, 1.18);
    fillPower(neveDrivePower, 4.45);
    fillPower(p1DrivePower, 1.2);
    fillPower(electrodyneDrivePower, 2.07);
    fillPower(greatRiverDrivePower, 1.34);
    fillPower(greatRiverShapePower, 1.25);

    auto& rows = harmonicAmountRows;
    // Four equal entries and thirteen single ones make 17. Nearly the whole rise lies in the last
    // cell: position 15.5 reads halfway between 0.00633656 and 2.24449, about 1.125.
    rows.row0 = row<17>({{0.0040247f, 4},
                         {0.00416228f, 1},
                         {0.00444026f, 1},
                         {0.0044859f, 1},
                         {0.0045615f, 1},
                         {0.00469872f, 1},
                         {0.00490327f, 1},
                         {0.0048848f, 1},
                         {0.00455643f, 1},
                         {0.00439419f, 1},
                         {0.00401251f, 1},
                         {0.00431305f, 1},
                         {0.00633656f, 1},
                         {2.24449f, 1}});
    // Rises gently with no sudden jump. Six equal entries come first, so f = 0.5, position 9,
    // reads 0.0064.
    rows.row1 = row<17>({{0.0045f, 6},
                         {0.0048f, 1},
                         {0.0052f, 1},
                         {0.0058f, 1},
                         {0.0064f, 1},
                         {0.007f, 1},
                         {0.0076f, 1},
                         {0.0083f, 1},
                         {0.009f, 1},
                         {0.0097f, 1},
                         {0.0103f, 1},
                         {0.011f, 1}});
    // Stays near 0.02 up to index 13, then climbs steeply over the last three entries.
    rows.row2 = row<17>({{0.02f, 10},
                         {0.0210951f, 1},
                         {0.0192898f, 1},
                         {0.0215163f, 1},
                         {0.0253735f, 1},
                         {0.111029f, 1},
                         {10.0302f, 1},
                         {18.4505f, 1}});
    // Read at the same position as row2, so the two must be changed together. The trim leaves 0 at
    // index 14, where the amount starts to climb; at index 15 an amount of 10.0302 meets a trim of
    // -1.152 dB.
    rows.row3 = row<17>({{0.0f, 14}, {-0.027f, 1}, {-1.152f, 1}, {-2.935f, 1}});
    // The step from index 39 to 40 is the steep one, from 0.0443449 to 2.21476, and position 39.5
    // reads about 1.13. In terms of f, index 39 is f = 0.75.
    rows.row4 = row<49>({{0.012f, 32},
                         {0.015f, 1},
                         {0.018f, 1},
                         {0.021f, 1},
                         {0.024f, 1},
                         {0.028f, 1},
                         {0.033f, 1},
                         {0.038f, 1},
                         {0.0443449f, 1},
                         {2.21476f, 1},
                         {7.01686f, 1},
                         {12.1715f, 1},
                         {17.4058f, 1},
                         {22.4784f, 1},
                         {27.3762f, 1},
                         {32.0916f, 1},
                         {36.645f, 1},
                         {41.0664f, 1}});
    // Pairs with row4 index by index: the trim is 0 through index 39 and first acts at 40, where
    // that amount jumps. At the end, 41.0664 goes with -5.98392 dB.
    rows.row5 = row<49>({{0.0f, 40},
                         {-0.124168f, 1},
                         {-0.518238f, 1},
                         {-1.08064f, 1},
                         {-1.76544f, 1},
                         {-2.52594f, 1},
                         {-3.34047f, 1},
                         {-4.19411f, 1},
                         {-5.07686f, 1},
                         {-5.98392f, 1}});
}

const PreDspTables& preDspTables() noexcept
{
    // A function-local static is built by the first caller while concurrent callers wait, and
    // later calls just return the reference. Static storage also matters for the size: the arrays
    // are held inside the object, so an ordinary local instance would put them on the stack.
    static const PreDspTables tables;
    return tables;
}

namespace
{
/** Builds the tables while the library is initialised, before any processor
    exists, so no audio thread ever pays for them. */
[[maybe_unused]] const PreDspTables& builtAtStart = preDspTables();
} // namespace
} // namespace rezazu::pre
