/*
 * Converts one channel between two whole-number sample rates by laying a windowed-sinc filter over
 * a ring of recent input. The constructor fixes the reduced ratio, filter length and ring size,
 * then fetches or builds the coefficient table. After that, pushes advance inputCount and
 * writeIndex, and PopBlock() advances position, which counts input samples times denominator. Each
 * output adds numerator to it, so no rounding error builds up: its whole part selects the input
 * window and its remainder the filter row. Input must be pushed before the outputs that need it;
 * available() sets that limit for PopBlock().
 */
#include "host/LanczosResampler.h"

#include "host/ResamplerKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <stdexcept>

namespace dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int maxExactPhases = 2048;

bool isWholeRate(double rate) noexcept
{
    return std::isfinite(rate) && rate >= 1.0 && rate <= 1000000.0 && std::floor(rate) == rate;
}

double sinc(double y) noexcept
{
    // Avoids 0 / 0 at the centre tap, where the limit is 1.
    if (std::abs(y) < 1e-12)
        return 1.0;
    return std::sin(pi * y) / (pi * y);
}

// Modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double z) noexcept
{
    const double quarterZ2 = z * z / 4.0;
    double term = 1.0;
    double sum = 1.0;
    // For z = 8.6, quarterZ2 is 18.49, so terms grow while i is at most 4 and then shrink fast;
    // the loop normally ends through the relative test below.
    for (int i = 1; i <= 39; ++i)
    {
        term *= quarterZ2 / ((double) i * (double) i);
        sum += term;
        if (term < sum * 1e-16)
            break;
    }
    return sum;
}

std::size_t nextPowerOfTwo(std::size_t n) noexcept
{
    std::size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// floor(a / b) for b > 0, also for negative a.
long floorDiv(long a, long b) noexcept
{
    const long q = a / b;
    // Integer division truncates towards zero: -1 / 160 gives 0, corrected here to -1. Negative
    // positions can arise when rebase() runs while output lags far behind the input.
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
} // namespace

// The order matters: design() reads halfWidth, taps, phases, exactPhases and the reduced ratio
// from the members, so they are set before the table is requested. For 44100 to 48000 the gcd is
// 300, giving 147 / 160, 160 exact phases and 24 taps.
template <typename T, int NumChannels, int Order>
LanczosResampler<T, NumChannels, Order>::LanczosResampler(double inputRate, double outputRate,
                                                          std::size_t maxInputBlock)
{
    if (!isWholeRate(inputRate) || !isWholeRate(outputRate))
        throw std::invalid_argument("SRC requires positive integer sample rates up to 1 MHz");

    const long in = (long) inputRate;
    const long out = (long) outputRate;
    const long g = std::gcd(in, out);
    numerator = in / g;
    denominator = out / g;

    const double ratio = inputRate / outputRate;
    const double cutoff = outputRate < 48000.0 ? 0.95 : 0.9166666666666666;
    const bool decimating = ratio > 1.0;
    // A decimator needs a longer filter as the ratio grows or the transition band narrows. 48000
    // to 44100 has ratio 1.0884 and cutoff 0.95, so 43.54 / 0.6 = 72.56 rounds up to 73, or 146
    // taps.
    halfWidth = decimating ? (int) std::ceil(ratio * 40.0 / ((1.0 - cutoff) * 12.0)) : Order;
    taps = 2 * halfWidth;

    exactPhases = denominator <= maxExactPhases;
    phases = exactPhases ? (int) denominator : maxExactPhases;
    const int rows = exactPhases ? phases : phases + 1;

    // The design depends on the two rates alone; converters for the same
    // pair share one table, which keeps memory and cache use down when many
    // channels and instances convert the same rates.
    table = sharedTable(in, out, [&] { return design(ratio, cutoff, rows); });
    stride = table->stride;

    // A power of two lets a mask replace the modulo, even for the negative window starts of the
    // first outputs. Beyond the block there is room for two filter lengths, so a padded row
    // starting anywhere below capacity stays inside the doubled ring.
    capacity = nextPowerOfTwo(maxInputBlock + 4 * (std::size_t) halfWidth + 8);
    ring.assign(2 * capacity, T(0));
}

template <typename T, int NumChannels, int Order>
template <typename Build>
std::shared_ptr<const typename LanczosResampler<T, NumChannels, Order>::Table>
LanczosResampler<T, NumChannels, Order>::sharedTable(long inputRate, long outputRate, Build&& build)
{
    // Only the preparing thread gets here; tables are never written once shared.
    static std::mutex lock;
    // The key holds the unreduced rates because the cutoff depends on the output rate: 88200 to
    // 44100 and 96000 to 48000 are both 2:1 but use different filters. Weak pointers let a table
    // go with its last converter.
    static std::map<std::pair<long, long>, std::weak_ptr<const Table>> tables;
    // Held through build() as well, so two threads asking for one pair cannot both design the
    // table.
    const std::lock_guard<std::mutex> hold(lock);
    auto& slotRef = tables[{inputRate, outputRate}];
    if (auto existing = slotRef.lock())
        return existing;
    std::shared_ptr<const Table> made = build();
    slotRef = made;
    // Expired entries are removed only when a new table is made, which keeps the map from growing
    // with every pair ever used.
    for (auto it = tables.begin(); it != tables.end();)
        it = it->second.expired() ? tables.erase(it) : std::next(it);
    return made;
}

template <typename T, int NumChannels, int Order>
std::shared_ptr<typename LanczosResampler<T, NumChannels, Order>::Table>
LanczosResampler<T, NumChannels, Order>::design(double ratio, double cutoff, int rows) const
{
    auto made = std::make_shared<Table>();
    auto& filter = made->filter;
    const std::size_t stride = ((std::size_t) taps + 7) & ~(std::size_t) 7;
    made->stride = stride;
    filter.assign((std::size_t) rows * stride, T(0));
    const bool decimating = ratio > 1.0;
    // Places the cutoff at that fraction of the output Nyquist frequency: 0.95 / 1.0884 of 24000
    // Hz is about 20947 Hz, which is 0.95 of 22050 Hz.
    const double scale = decimating ? cutoff / ratio : 1.0;
    const double i0Beta = besselI0(8.6);
    const double hw = (double) halfWidth;

    for (int j = 0; j < rows; ++j)
    {
        T* row = filter.data() + (std::size_t) j * stride;
        double sum = 0.0;
        for (int k = 0; k < taps; ++k)
        {
            // Distance in input samples from tap k to the output, which lies j / phases past the
            // sample at tap halfWidth - 1. In the extra row j = phases this equals row 0 moved
            // right by one tap.
            const double x = (double) k - hw + 1.0 - (double) j / (double) phases;
            if (std::abs(x) >= hw)
                continue;
            const double window =
                decimating ? besselI0(8.6 * std::sqrt(std::max(1.0 - x * x / (hw * hw), 0.0))) / i0Beta : sinc(x / hw);
            row[k] = (T) (window * scale * sinc(scale * x));
            // Sums the coefficients after rounding to T, so the division below also corrects for
            // that rounding.
            sum += (double) row[k];
        }
        for (int k = 0; k < taps; ++k)
            row[k] = (T) ((double) row[k] / sum);
    }

    // Otherwise shifts stays empty, and PopBlock() passes a null pointer to the kernel.
    if (decimating && exactPhases)
        buildShiftedTables(*made);
    return made;
}

template <typename T, int NumChannels, int Order>
void LanczosResampler<T, NumChannels, Order>::buildShiftedTables(Table& made) const
{
    // Outputs go in groups of four that share one window. The output in
    // slot j of a group starts shifts[j][p] input samples after the group's
    // first output, which its phase p alone decides: the first output's
    // phase is p - j * numerator (mod denominator). Table j holds every row
    // moved right by that many taps, so all four read the first output's
    // window; table 0 is the plain filter.
    const long den = denominator;
    const long step = numerator % den;
    auto& shifts = made.shifts;
    const auto& filter = made.filter;
    const std::size_t stride = made.stride;
    shifts.assign(4 * (std::size_t) den, 0);
    long widest = 0;
    for (long j = 1; j < 4; ++j)
        for (long p = 0; p < den; ++p)
        {
            // The second + den is needed because % keeps the sign of a negative value. With 160 /
            // 147, j = 1 and p = 5, first is 5 - 13 + 147 = 139 and shift is (139 + 160) / 147 =
            // 2.
            const long first = ((p - j * step) % den + den) % den;
            const long shift = (first + j * numerator) / den;
            shifts[(std::size_t)(j * den + p)] = (int) shift;
            widest = std::max(widest, shift);
        }

    // The widest shift must fit in every row, since all rows share one stride. At 160 / 147 it is
    // 4, so 146 + 4 taps round up to 152.
    const std::size_t shiftedStride = ((std::size_t)(taps + widest) + 7) & ~(std::size_t) 7;
    const std::size_t table = (std::size_t) den * shiftedStride;
    std::vector<T, CacheAlignedAllocator<T>> shifted(4 * table, T(0));
    for (std::size_t j = 0; j < 4; ++j)
        for (std::size_t p = 0; p < (std::size_t) den; ++p)
        {
            const T* from = filter.data() + p * stride;
            T* to = shifted.data() + j * table + p * shiftedStride + (std::size_t) shifts[j * (std::size_t) den + p];
            std::copy(from, from + taps, to);
        }
    // filter refers to made.filter, so the replacement waits until all rows are copied. The stride
    // changes with it, and the constructor reads it only afterwards.
    made.filter = std::move(shifted);
    made.stride = shiftedStride;
}

template <typename T, int NumChannels, int Order>
void LanczosResampler<T, NumChannels, Order>::writeRing(const T* in, std::size_t m, bool zeros) noexcept
{
    // Split where the index wraps so that no copy runs past the ring.
    std::size_t done = 0;
    while (done < m)
    {
        const std::size_t chunk = std::min(m - done, capacity - writeIndex);
        T* first = ring.data() + writeIndex;
        T* second = first + capacity;
        if (zeros)
        {
            std::fill(first, first + chunk, T(0));
            std::fill(second, second + chunk, T(0));
        }
        else
        {
            std::memcpy(first, in + done, chunk * sizeof(T));
            std::memcpy(second, in + done, chunk * sizeof(T));
        }
        // writeIndex stays equal to inputCount modulo capacity, which is what lets the pop side
        // find a sample by masking its running index.
        writeIndex = (writeIndex + chunk) & (capacity - 1);
        done += chunk;
    }
    inputCount += (long) m;
}

template <typename T, int NumChannels, int Order>
void LanczosResampler<T, NumChannels, Order>::pushBlock(const T* in, std::size_t m) noexcept
{
    writeRing(in, m, false);
}

template <typename T, int NumChannels, int Order>
void LanczosResampler<T, NumChannels, Order>::pushZeros(std::size_t m) noexcept
{
    writeRing(nullptr, m, true);
}

template <typename T, int NumChannels, int Order>
std::size_t LanczosResampler<T, NumChannels, Order>::available() const noexcept
{
    // Largest i with floor((position + i*num)/den) + 1 + halfWidth <= inputCount.
    const long lastBase = inputCount - halfWidth - 1;
    // Also ensures that maxPos - position below is not negative. With 147 / 160 and halfWidth 12,
    // 12 inputs give nothing; 13 give lastBase 0, maxPos 159 and 159 / 147 + 1 = 2 outputs.
    if (lastBase < 0 || floorDiv(position, denominator) > lastBase)
        return 0;
    const long maxPos = (lastBase + 1) * denominator - 1; // largest position with floor(p/den) <= lastBase
    return (std::size_t)((maxPos - position) / numerator + 1);
}

template <typename T, int NumChannels, int Order>
std::size_t LanczosResampler<T, NumChannels, Order>::PopBlock(T** out, std::size_t count) noexcept
{
    // How many outputs the input supports is known up front, so the loops
    // below never test for the end of the input.
    const std::size_t n = std::min(count, available());
    if (n == 0)
        return 0;

    // base and phase of the first output; later ones follow incrementally.
    const long base = floorDiv(position, denominator) + 1;
    // Always in 0 to denominator - 1, even for a negative position, because base comes from a
    // floored division.
    const long phase = position - (base - 1) * denominator;

    if (exactPhases)
    {
        kernels::PolyphaseRun run;
        run.ring = ring.data();
        run.mask = capacity - 1;
        run.filter = table->filter.data();
        run.stride = stride;
        run.start = base - halfWidth;
        run.phase = phase;
        run.phaseStep = numerator % denominator;
        run.phases = denominator;
        run.startStep = numerator / denominator;
        run.shifts = table->shifts.empty() ? nullptr : table->shifts.data();
        run.slot = slot;
        kernels::polyphase(run, out[0], n);
        // Carried across calls so that a group of four may span blocks: 6 outputs from slot 0
        // leave slot 2.
        slot = (unsigned)((slot + n) & 3u);
    }
    else
    {
        popInterpolated(out[0], n, base, phase);
    }
    position += (long) n * numerator;
    return n;
}

template <typename T, int NumChannels, int Order>
void LanczosResampler<T, NumChannels, Order>::popInterpolated(T* dest, std::size_t count, long base,
                                                              long phase) const noexcept
{
    // More phases than the table holds: each output blends the two rows
    // around its phase. Two outputs (four dot products) at a time.
    const std::size_t mask = capacity - 1;
    const T* const rows = table->filter.data();
    const T* const input = ring.data();
    const long stepWhole = numerator / denominator;
    const long stepFraction = numerator % denominator;

    const T* windows[4];
    const T* coefficients[4];
    T sums[4];
    double fractions[2];
    int pending = 0;
    std::size_t done = 0;

    auto flush = [&]()
    {
        // With an odd count the last flush holds one output; the unused pair repeats valid
        // pointers because dot4 takes four, and its sums are ignored.
        for (int j = 2 * pending; j < 4; ++j)
        {
            windows[j] = windows[0];
            coefficients[j] = coefficients[0];
        }
        kernels::dot4(windows, coefficients, stride, sums);
        for (int j = 0; j < pending; ++j)
            dest[done + (std::size_t) j] = sums[2 * j] + (T) fractions[j] * (sums[2 * j + 1] - sums[2 * j]);
        done += (std::size_t) pending;
        pending = 0;
    };

    for (std::size_t i = 0; i < count; ++i)
    {
        const T* window = input + ((std::size_t)(base - halfWidth) & mask);
        const double t = (double) phase * (double) phases / (double) denominator;
        const double v = std::floor(t);
        const std::size_t row = (std::size_t) v;
        windows[2 * pending] = windows[2 * pending + 1] = window;
        coefficients[2 * pending] = rows + row * stride;
        // phase is below denominator, so row is at most phases - 1 and row + 1 needs the extra
        // row. At 47999 / 48000, phase 47999 gives t = 2047.957, blending rows 2047 and 2048.
        coefficients[2 * pending + 1] = rows + (row + 1) * stride;
        fractions[pending] = t - v;
        if (++pending == 2)
            flush();
        base += stepWhole;
        phase += stepFraction;
        // Both terms are below denominator, so one subtraction is enough.
        if (phase >= denominator)
        {
            phase -= denominator;
            ++base;
        }
    }
    if (pending > 0)
        flush();
}

template <typename T, int NumChannels, int Order>
void LanczosResampler<T, NumChannels, Order>::clear() noexcept
{
    // The first windows begin before sample 0 and read these zeros as silence.
    std::fill(ring.begin(), ring.end(), T(0));
    writeIndex = 0;
    inputCount = 0;
    position = 0;
    slot = 0;
}

template <typename T, int NumChannels, int Order>
void LanczosResampler<T, NumChannels, Order>::rebase() noexcept
{
    const long cap = (long) capacity;
    if (inputCount <= 4 * cap)
        return;
    // Leaves two to three ring lengths: 5 * cap + 10 gives k = 3 and 2 * cap + 10. Whole ring
    // lengths keep masked indices valid, and scaling by denominator keeps the phase, so neither
    // ring nor slot changes.
    const long k = inputCount / cap - 2;
    inputCount -= k * cap;
    position -= k * cap * denominator;
}

// Matches the extern template in the header; another set of arguments needs its own instantiation
// here, as the member definitions are not visible elsewhere.
template class LanczosResampler<float, 1, 12>;
} // namespace dsp
