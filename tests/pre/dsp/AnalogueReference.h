/*
 * Channel::process takes one sample at a time and carries its followers and filters over to the
 * next call, so one object has to see one signal in order. It first updates that state, then
 * reduces it to a position within the recent peak, a heat from 0 to 1 and the weight of lows and
 * highs. From these the chosen character derives added harmonics, a trim and a saturation amount,
 * which are summed and scaled at the end. Character 5 branches off early into transformer, which
 * keeps followers of its own. The curve and row helpers supply the harmonic shapes and their
 * heat-dependent amounts.
 */
#pragma once

// An independent reference of the PRE's analogue character stage: every
// character's equations evaluated straight from their definitions in double
// precision - exact logarithms, powers and tanh, the Chebyshev series summed
// directly instead of read from tables, the rows interpolated from their
// listed entries. It shares no code with the stage under test; tests compare
// the stage with it sample by sample.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace rezazu::test::reference
{
/** The harmonic curves' Chebyshev coefficients c2..c32, as listed. */
inline const char* curveText = R"(
transformerFlatTable: -1.5e-05, 8.8e-05, 4.8e-06, -3.6e-06, 7e-07, 8e-07, 5e-07, -4e-07, 3.5e-07,
3e-07, 2.7e-07, 2.4e-07, 2.2e-07, 2e-07, 1.8e-07, 1.6e-07, 1.5e-07, 1.4e-07, 1.3e-07, 1.2e-07,
1.1e-07, 1e-07, 9e-08, 8e-08, 7.5e-08, 7e-08, 6.5e-08, 6e-08, 5.5e-08, 5e-08, 4.6e-08
transformerLowTable: -8.3e-05, 0.000688, 1.1e-05, -0.000157, 2e-06, 4.9e-05, 8e-07, -1.8e-05, 6e-07,
7.5e-06, 5e-07, 3.5e-06, 4e-07, 2.2e-06, 3.5e-07, 1.6e-06, 3e-07, 1.2e-06, 2.7e-07, 9e-07, 2.4e-07,
7.5e-07, 2.1e-07, 6.2e-07, 1.9e-07, 5.2e-07, 1.7e-07, 4.4e-07, 1.5e-07, 3.8e-07, 1.4e-07
apiHarmonics: 9.039e-06, 6.903e-05, 9.29e-06, 6.523e-06, 1.809e-06, 4.532e-06, 4.527e-06, 1.757e-06,
1.728e-06, 1.44e-06, 3.08e-06, 4.988e-06, 4.544e-06, 1.358e-06, 3.236e-06, 6.952e-06, 5.153e-06,
1.071e-06, 3.248e-06, 1.849e-06, 2.239e-06, 4.596e-06, 2.558e-06, 2.343e-06, 6.137e-06, 7.928e-06,
2.294e-06, 1.539e-06, 2.017e-06, 4.811e-06, 5.56e-06
neveCleanHarmonics: 0.2564, 0.9554, 0.1079, 0.08934, 0.03454, 0.007706, 0.007254, 0.009565, 0.007376,
0.004162, 0.006408, 0.003752, 0.003855, 0.002743, 0.004747, 0.003504, 0.005232, 0.003974, 0.0002415,
0.004186, 0.00384, 0.003126, 0.001756, 0.004322, 0.001945, 0.008377, 0.004366, 0.006062, 0.005022,
0.004829, 0.002485
neveDrivenHarmonics: 0.5713, 0.5112, 0.4278, 0.3408, 0.2505, 0.1661, 0.09367, 0.04194, 0.03013,
0.04389, 0.0502, 0.04622, 0.03517, 0.02205, 0.01393, 0.01639, 0.0209, 0.02198, 0.01922, 0.01412,
0.009574, 0.009165, 0.01155, 0.01304, 0.01246, 0.01013, 0.007426, 0.00641, 0.007513, 0.008738,
0.008839
p1CleanHarmonics: 0.5877, 0.7172, 0.06616, 0.03739, 0.06788, 0.03985, 0.1303, 0.1016, 0.08092,
0.07927, 0.02992, 0.1307, 0.02861, 0.0595, 0.0006418, 0.05337, 0.06157, 0.06208, 0.04583, 0.08625,
0.1334, 0.06359, 0.06031, 0.02394, 0.08597, 0.04878, 0.06168, 0.02319, 0.04104, 0.06044, 0.01369
p1DrivenHarmonics: 0.694, 0.7162, 0.06971, 0.02105, 0.0061, 0.006587, 0.00312, 0.001823, 0.0008343,
0.001298, 0.002737, 0.001273, 0.002811, 0.002411, 0.002609, 0.001347, 0.00176, 0.0006394, 0.001351,
0.00129, 0.001443, 0.0002979, 0.001462, 0.001234, 0.0005455, 0.001432, 0.0006426, 0.001143,
0.0003204, 0.001677, 0.001424
electrodyneCleanHarmonics: 0.9345, 0.2926, 0.05552, 0.105, 0.07053, 0.05286, 0.07229, 0.01682,
0.05877, 0.002809, 0.05599, 0.01986, 0.03831, 0.01851, 0.03086, 0.01876, 0.01731, 0.03227, 0.004043,
0.02036, 0.011, 0.01179, 0.008553, 0.01689, 0.02131, 0.01436, 0.01128, 0.003927, 0.02011, 0.00294,
0.007551
electrodyneDrivenHarmonics: 0.03495, 0.9833, 0.01008, 0.02367, 0.007675, 0.1536, 0.008036, 0.05214,
0.001065, 0.04237, 0.005798, 0.04094, 0.001933, 0.005941, 0.003427, 0.02598, 0.003199, 0.00778,
0.001153, 0.01334, 0.00317, 0.01129, 0.0006734, 0.003997, 0.002369, 0.009992, 0.001776, 0.001885,
0.001143, 0.00652, 0.002164
greatRiverCleanHarmonics: 0.6852, 0.6946, 0.06801, 0.03586, 0.02899, 0.009504, 0.02953, 0.01851,
0.01434, 0.0471, 0.01949, 0.01674, 0.01691, 0.01994, 0.01192, 0.01079, 0.02273, 0.01424, 0.01767,
0.04804, 0.009628, 0.01814, 0.03324, 0.01933, 0.02091, 0.01963, 0.0216, 0.0215, 0.02984, 0.1654,
0.02696
greatRiverDrivenHarmonics: 0.9553, 0.08796, 0.26, 0.0316, 0.05061, 0.03931, 0.06817, 0.002395,
0.02692, 0.006263, 0.017, 0.01291, 0.02324, 0.001164, 0.00738, 0.007671, 0.01038, 0.005478, 0.01042,
0.0008207, 0.002883, 0.006849, 0.007421, 0.002753, 0.005154, 0.002074, 0.001888, 0.005487, 0.005536,
0.001407, 0.002596
)";

// The text is parsed on the first call and the map is kept for the rest of the run, so the
// returned reference stays valid. Names and values are told apart by their last character alone.
inline const std::map<std::string, std::vector<double>>& curveCoefficients()
{
    static const auto parsed = []
    {
        std::map<std::string, std::vector<double>> curves;
        std::istringstream lines(curveText);
        std::string all((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
        std::string name;
        std::vector<double>* current = nullptr;
        std::istringstream in(all);
        std::string token;
        while (in >> token)
        {
            if (token.back() == ':')
            {
                name = token.substr(0, token.size() - 1);
                // Elements of a std::map do not move when others are added, so the pointer holds
                // until the next name. The text has to open with a name, since a value before it
                // would have no list to go to.
                current = &curves[name];
                continue;
            }
            // The last value of each list has no comma, so the strip is conditional.
            if (token.back() == ',')
                token.pop_back();
            current->push_back(std::stod(token));
        }
        return curves;
    }();
    return parsed;
}

/** sum over k = 2..32 of c_k T_k(w), with T_(k+1) = 2 w T_k - T_(k-1). */
inline double curve(const std::string& name, double w)
{
    // An unknown name throws std::out_of_range instead of quietly giving a silent curve.
    const auto& c = curveCoefficients().at(name);
    // Starting from T0 = 1 and T1 = w, the first pass yields T2, which is what c[0] belongs to.
    // For w = 0.5 the passes give T2 = -0.5, then T3 = -1.
    double previous = 1.0, current = w, sum = 0.0;
    for (size_t i = 0; i < c.size(); ++i)
    {
        const double next = 2.0 * w * current - previous;
        previous = current;
        current = next;
        sum += c[i] * current;
    }
    return sum;
}

/** Expands "value x count" runs into a row. */
inline std::vector<double> runs(std::initializer_list<std::pair<double, int>> list)
{
    std::vector<double> row;
    for (const auto& [value, count] : list)
        row.insert(row.end(), (size_t) count, value);
    return row;
}

// Rows are picked by position: 0 for character 1, 1 for character 2, 2 and 3 for character 3, 4
// and 5 for character 4. Rows 3 and 5 hold trims in dB, the others harmonic amounts. The first
// four have 17 entries and the last two 49, matching the 0..16 and 0..48 clamps on M in process.
inline const std::array<std::vector<double>, 6>& rows()
{
    static const std::array<std::vector<double>, 6> all{
        runs({{0.0040247, 4},
              {0.00416228, 1},
              {0.00444026, 1},
              {0.0044859, 1},
              {0.0045615, 1},
              {0.00469872, 1},
              {0.00490327, 1},
              {0.0048848, 1},
              {0.00455643, 1},
              {0.00439419, 1},
              {0.00401251, 1},
              {0.00431305, 1},
              {0.00633656, 1},
              {2.24449, 1}}),
        runs({{0.0045, 6},
              {0.0048, 1},
              {0.0052, 1},
              {0.0058, 1},
              {0.0064, 1},
              {0.007, 1},
              {0.0076, 1},
              {0.0083, 1},
              {0.009, 1},
              {0.0097, 1},
              {0.0103, 1},
              {0.011, 1}}),
        runs({{0.02, 10},
              {0.0210951, 1},
              {0.0192898, 1},
              {0.0215163, 1},
              {0.0253735, 1},
              {0.111029, 1},
              {10.0302, 1},
              {18.4505, 1}}),
        runs({{0.0, 14}, {-0.027, 1}, {-1.152, 1}, {-2.935, 1}}),
        runs({{0.012, 32},
              {0.015, 1},
              {0.018, 1},
              {0.021, 1},
              {0.024, 1},
              {0.028, 1},
              {0.033, 1},
              {0.038, 1},
              {0.0443449, 1},
              {2.21476, 1},
              {7.01686, 1},
              {12.1715, 1},
              {17.4058, 1},
              {22.4784, 1},
              {27.3762, 1},
              {32.0916, 1},
              {36.645, 1},
              {41.0664, 1}}),
        runs({{0.0, 40},
              {-0.124168, 1},
              {-0.518238, 1},
              {-1.08064, 1},
              {-1.76544, 1},
              {-2.52594, 1},
              {-3.34047, 1},
              {-4.19411, 1},
              {-5.07686, 1},
              {-5.98392, 1}}),
    };
    return all;
}

/** Linear between floor(m) and the next index, capped at the row's end. */
inline double readRow(int row, double m)
{
    const auto& r = rows()[(size_t) row];
    const int last = (int) r.size() - 1;
    // Only the index is clamped, not m itself, so callers keep m within the row. readRow(3, 14.5)
    // takes entries 14 and 15 and gives -0.027 + 0.5 * (-1.152 + 0.027) = -0.5895.
    const int i = std::clamp((int) std::floor(m), 0, last);
    // At the last index both entries are the same one, so the slope term vanishes and nothing is
    // read past the end.
    const int next = std::min(i + 1, last);
    return r[(size_t) i] + (m - i) * (r[(size_t) next] - r[(size_t) i]);
}

inline double clamp01(double u)
{
    return std::min(std::max(u, 0.0), 1.0);
}
// Expects u within 0..1, where it rises from 0 to 1 with zero slope at both ends; s01 does the
// clamping first.
inline double smoothstep(double u)
{
    return u * u * (3.0 - 2.0 * u);
}
inline double s01(double u)
{
    return smoothstep(clamp01(u));
}
inline double dbToGain(double db)
{
    return std::pow(10.0, db / 20.0);
}

/** Drive curves: 0 for v <= 0, 1 for v >= 1, v^gamma between. */
inline double power(double v, double gamma)
{
    // The lower guard also keeps a negative v away from std::pow, which gives NaN for a fractional
    // exponent.
    return v <= 0.0 ? 0.0 : (v >= 1.0 ? 1.0 : std::pow(v, gamma));
}

/** One channel of the stage, in double precision. */
class Channel
{
public:
    // The rate must be the one process is called at, since each coefficient is a decay per call.
    Channel(double oversampledRate, int character, int channelIndex)
        : fo(oversampledRate)
        , T(character)
        , channel(channelIndex)
    {
        const double twoPi = 2.0 * 3.14159265358979323846;
        // With exp(-1 / (seconds * rate)) the distance to the target shrinks to 1/e in the given
        // time: 1.5 ms for the attack, 180 ms for the release.
        attack = std::exp(-1.0 / (0.0015 * fo));
        release = std::exp(-1.0 / (0.18 * fo));
        peakDecay = std::exp(-1.0 / (0.08 * fo));
        smoothing = std::exp(-1.0 / (0.18 * fo));
        soft = std::exp(-1.0 / (0.0065 * fo));
        // The one-pole filters are set by corner frequency instead: 28 Hz, 1800 Hz and 180 Hz.
        low = std::exp(-twoPi * 28.0 / fo);
        upper = std::exp(-twoPi * 1800.0 / fo);
        drivenLow = std::exp(-twoPi * 180.0 / fo);
        drivenAttack = std::exp(-1.0 / (0.01 * fo));
    }

    /** headroomDrive 0..1, inputPush 0..0.2, texture in percent. The side
        value goes to `side` (0 for the characters without one). */
    double process(double x, double headroomDrive, double inputPush, double texture, double& side)
    {
        side = 0.0;
        // Front end.
        const double a = std::abs(x);
        follow(e, a);
        // The peak jumps up at once and decays over 80 ms, so it is never below the current |x|.
        p = std::max(a, peakDecay * p);
        // Runs after e is updated and trails it by a further 180 ms; this slower value sets how
        // much gain reduction applies.
        s = smoothing * (s - e) + e;
        c = soft * (c - x) + x;
        l1 = low * (l1 - x) + x;
        // Fed with the l1 just computed, making a two-pole low-pass; swapping the two lines would
        // delay it by a sample.
        l2 = low * (l2 - l1) + l1;
        h = upper * (h - x) + x;
        follow(el, std::abs(l1));
        follow(eh, std::abs(h));

        // The floor avoids dividing by zero in silence and lets w shrink for very small signals: x
        // = 0.00005 at its own peak gives w = 0.5, not 1.
        const double pf = std::max(p, 0.0001);
        const double w = std::clamp(x / pf, -1.0, 1.0);
        const double T2 = 2 * w * w - 1, T3 = 4 * w * w * w - 3 * w;
        const double L = e > 0.0 ? std::max(20.0 * std::log10(e), -120.0) : -120.0;
        // Without drive or push, heat is 0 up to -15 dB and 1 from +21 dB. A level of 3 dB gives
        // 0.5, and drive 0.15 with push 0.05 lifts that to 0.7.
        const double b = clamp01((L + 15.0) / 36.0 + headroomDrive + inputPush);
        // Zero up to b = 0.75 and 1 at b = 1, so terms scaled by P appear only in the top quarter
        // of the heat range.
        const double P = s01(4.0 * (b - 0.75));
        const double r = clamp01(1.23 * el / std::max(e, 0.00001));
        // The constants pin the ends: r = 1 gives (0.6 + 0.4 - 0.0154) / 0.9846 = 1, and r = 0
        // goes slightly negative and is clamped to 0.
        const double sLow = clamp01((0.6 * std::pow(r, 6) + 0.4 * r * r + 0.45 * r * (1 - r) - 0.0154) / 0.9846);
        const double sHi = clamp01(eh / std::max(e, 0.00001) / 0.875);

        // Leaves after the front end has run, because b depends on e. The other front-end results
        // are not used on this path.
        if (T == 5)
            return transformer(x, b, headroomDrive, texture, side);

        // One row per character: two gain reduction factors in dB, the heat where saturation
        // starts, how much weak lows hold it back, then the a, beta and m of saturate. Row 5 is
        // not read here, as character 5 has already returned; transformer writes its 0.84, 2.8,
        // 0.02 and 0.22 inline.
        static const double table[8][7] = {
            {1.763, 0.07, 0.91, 0.3, 2.55, 0.015, 0.16},   {0.883, 0.049, 0.86, 0.72, 3.25, 0.065, 0.48},
            {0.384, 0.066, 0.88, 0.58, 2.4, 0.09, 0.58},   {1.03, 0.14, 0.87, 0.44, 3.55, 0.035, 0.3},
            {0.266, 0.09, 0.83, 0.68, 2.05, 0.075, 0.42},  {0, 0, 0.84, 0, 2.8, 0.02, 0.22},
            {0.18, 0.1995, 0.95, 0.76, 1.65, 0.018, 0.12}, {0.72, 0.2796, 0.89, 0.08, 4.1, 0.01, 0.08}};
        const auto& k = table[T];
        // In dB and never positive. Character 0 at P = 1 and s = 1 gets -(1.763 + 0.07) = -1.833
        // dB, fading to none as s goes to 0.
        const double GR = -(k[0] * P + k[1]) * clamp01(s);
        const double Gr = dbToGain(GR);
        // The second factor is 1 for full lows and 1 - 0.68 * k[3] without them, so for character
        // 0 a signal with no lows reaches only 0.796 of t.
        const double t = s01((b - k[2]) / (1 - k[2])) * (1 + k[3] * (0.68 * std::sqrt(sLow) + 0.32 - 1));
        const double R = s01(t);

        double pre = x, H = 0, E = 0, trimDb = 0;
        auto pair = [&](const char* clean, const char* driven, double beta)
        { return curve(clean, w) + beta * (curve(driven, w) - curve(clean, w)); };
        switch (T)
        {
            case 0:
            {
                // Below the threshold pre stays exactly x. Y is still 0.35 at P = 0, so the tanh
                // would bend the signal even there.
                if (P > 1e-6)
                {
                    const double Y = 2.8 * P * P + 0.35;
                    pre = std::tanh(Y * x) / Y;
                }
                // Halves the harmonics up to -62 dB and brings them to full strength from -40 dB.
                const double lambda = 0.5 + 0.5 * s01((L + 62) / 22);
                const double U = curve("apiHarmonics", w) + 0.001192 * std::pow(sLow, 1.5) * T2;
                const double V = 0.001936 * sLow * (1 - 0.35 * s01((sLow - 0.25) / 0.35)) + 4.48e-5 * std::pow(sHi, 4) +
                                 2.42e-5 - 6.90317e-5;
                H = pf * lambda * (V * T3 + U) + pf * (P * (0.07 * P + 0.006) * T3 + 0.018 * P * T2);
                break;
            }
            case 1:
            {
                // M runs from 12 at no heat to 16 at full heat, and beta moves only above 15. At M
                // = 15.5 the curves mix half and half and row 0 reads 1.1254, midway up its steep
                // last step.
                const double M = std::clamp(4 * power(b, 4.45) + 12, 0.0, 16.0);
                const double beta = s01(M - 15);
                trimDb = -0.118 * beta;
                H = pf * (0.92 + 0.04 * sLow + 0.08 * sHi) * 0.01 * readRow(0, M) *
                    pair("neveCleanHarmonics", "neveDrivenHarmonics", beta);
                break;
            }
            case 2:
            {
                // M spans 2..16, and the blend towards the driven curve starts at 8, much earlier
                // in the range than for characters 1 and 3.
                const double M = std::clamp(14 * power(b, 1.2) + 2, 0.0, 16.0);
                const double beta = s01((M - 8) / 8);
                H = pf * (0.96 + 0.04 * sHi) * 0.01 * readRow(1, M) *
                    pair("p1CleanHarmonics", "p1DrivenHarmonics", beta);
                break;
            }
            case 3:
            {
                const double M = std::clamp(8 * power(b, 2.07) + 8, 0.0, 16.0);
                const double beta = s01(M - 14);
                // Row 3 is zero up to index 13, so the trim starts one step before beta does and
                // ends at -2.935 dB.
                trimDb = readRow(3, M);
                H = pf * (0.94 + 0.03 * sLow + 0.06 * sHi) * 0.01 * readRow(2, M) *
                    pair("electrodyneCleanHarmonics", "electrodyneDrivenHarmonics", beta);
                E = P * (0.012 * l2 + 0.01 * (x - h));
                break;
            }
            case 4:
            {
                const double M = std::clamp(36 * power(b, 1.34) + 12, 0.0, 48.0);
                // Blend and trim both start above M = 39. At M = 43.5 the inner power is 0.5^1.25
                // = 0.42, and smoothing makes beta about 0.38.
                const double beta = s01(power(clamp01((M - 39) / 9), 1.25));
                trimDb = readRow(5, M);
                H = pf * (0.95 + 0.05 * sLow + 0.05 * sHi) * 0.01 * readRow(4, M) *
                    pair("greatRiverCleanHarmonics", "greatRiverDrivenHarmonics", beta);
                E = P * (0.02 * l2 + 0.055 * (x - h));
                break;
            }
            case 6:
                H = pf * (0.002 * P + 0.0025) * 0.01 * (0.36 * T2 + 0.88 * T3);
                break;
            // Character 7 lands here. T5 and T7 are written out as polynomials in w, and the trim
            // reaches -0.93 dB at full heat.
            default:
            {
                const double alpha = s01((b - 0.3) / 0.7);
                const double amplitude = pf * (1.98 * power(alpha, 1.18) + 0.02) * 0.01;
                const double T5 = w * (16 * std::pow(w, 4) - 20 * w * w + 5);
                const double T7 = w * (64 * std::pow(w, 6) - 112 * std::pow(w, 4) + 56 * w * w - 7);
                H = amplitude * (0.91 * T3 + 0.36 * T5 + 0.16 * T7);
                trimDb = -0.93 * alpha;
                E = P * (0.008 * l2 + 0.018 * (x - h));
                break;
            }
        }
        const double sat = saturate(pre, R, k[4], k[5], k[6]);
        const double Gtrim = dbToGain(trimDb);
        const double tex = (c - x) * (0.012 * P + 0.0012) + H + E;
        // The same share of H that is already inside the return value, with the same gains, so
        // adding side to the output would count it twice.
        if (T == 0 || T == 4 || T == 7)
            side = 0.01 * texture * H * Gr * Gtrim;
        return Gtrim * Gr * (sat + 0.01 * texture * tex);
    }

    double levelEnvelope() const { return e; }
    // Moves only for character 5; for the others it stays at its initial 0.
    double drivenEnvelope() const { return d; }

private:
    void follow(double& env, double target) const
    {
        env = target > env ? attack * (env - target) + target : release * (env - target) + target;
    }

    static double saturate(double u, double R, double a, double beta, double m)
    {
        // An exact bypass, so a resting stage passes u on without rounding from the tanh path.
        if (R <= 1e-6)
            return u;
        // These scale both curves to give 0 at u = 0 and 1 at u = 1. The second is shifted by
        // beta, so it is not symmetric around zero; m sets its share.
        const double n0 = std::max(std::tanh(a), 0.001);
        const double n1 = std::tanh(a * beta);
        const double n2 = std::max(std::tanh(a * (1 + beta)) - n1, 0.001);
        const double ys = std::tanh(a * u) / n0;
        const double ya = (std::tanh(a * (u + beta)) - n1) / n2;
        const double y = ys + m * (ya - ys);
        // The clamp bounds only the shaped signal. With R below 1 the dry part still passes
        // unbounded.
        return u + R * (std::clamp(y, -1.35, 1.35) - u);
    }

    double transformer(double x, double b, double headroomDrive, double texture, double& side)
    {
        const double gDb = 24.0 * headroomDrive;
        const double g = gDb <= -100.0 ? 0.0 : std::pow(10.0, gDb / 20.0);
        // Undoes the drive gain after the harmonics are made, so drive changes the colour more
        // than the level. Drive 0.5 means 12 dB, a g of about 3.98.
        const double inverse = 1.0 / std::max(g, 0.001);
        const double powerG = std::pow(g, 0.55);

        const double z = g * x, az = std::abs(z);
        const double n = az > d ? drivenAttack : release;
        d = n * d + (1 - n) * az;
        q = std::max(az, peakDecay * q);
        t1 = drivenLow * t1 + (1 - drivenLow) * z;
        t2 = drivenLow * t2 + (1 - drivenLow) * t1;

        const double Ld = d > 0.0 ? std::max(20.0 * std::log10(d), -100.0) : -100.0;
        // 0 up to -18 dB and 1 from +6 dB of driven level; since amount is multiplied by X, quiet
        // signals get no harmonics.
        const double X = s01((Ld + 18) / 24);
        const double v = std::clamp(z / std::max(q, 0.025), -1.0, 1.0);
        // Compares the lows with the current sample, not an envelope, so sigma also varies within
        // a cycle.
        const double sigma = s01(1.3 * std::abs(t2) / std::max(az, 0.001));
        const double K = curve("transformerFlatTable", v) + sigma * curve("transformerLowTable", v);
        const double amount = powerG * X * (0.55 * X + 0.45) * K;
        const double Q = std::max(q, 0.025) * amount;
        const double Gl = dbToGain(-0.05 * X * std::clamp(powerG, 0.35, 4.0));
        // Taken before the saturation, the channel factor and the final clamp, so none of them
        // affect side.
        side = inverse * 0.01 * texture * Q * Gl;
        double y = inverse * (z + 0.01 * texture * Q) * Gl;
        const double t = (0.72 * sigma + 0.28) * (clamp01(b) - 0.84) / 0.16;
        y = saturate(y, s01(t), 2.8, 0.02, 0.22);
        // Makes channel 1 about 0.08 dB quieter than the others.
        if (channel == 1)
            y *= 0.990832;
        return std::clamp(y, -8.0, 8.0);
    }

    double fo;
    int T, channel;
    double attack, release, peakDecay, smoothing, soft, low, upper, drivenLow, drivenAttack;
    // Carried from sample to sample and zero at the start, as after silence; a fresh start needs a
    // new Channel.
    double e = 0, p = 0, s = 0, c = 0, l1 = 0, l2 = 0, h = 0, el = 0, eh = 0;
    // Updated only in transformer, from the driven signal z instead of x.
    double d = 0, q = 0, t1 = 0, t2 = 0;
};
} // namespace rezazu::test::reference
