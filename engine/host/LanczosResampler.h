#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace dsp
{
/** Allocator giving 64-byte aligned storage, so that filter rows whose
    length is a multiple of eight floats never straddle a cache line. */
template <typename T>
struct CacheAlignedAllocator
{
    using value_type = T;
    static constexpr std::align_val_t alignment{64};

    CacheAlignedAllocator() noexcept = default;
    template <typename U>
    CacheAlignedAllocator(const CacheAlignedAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), alignment)); }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, alignment); }

    template <typename U>
    bool operator==(const CacheAlignedAllocator<U>&) const noexcept
    {
        return true;
    }
};

/** Single-channel rational polyphase resampler between two whole-number rates.

    Interpolating (output rate at or above the input rate) it uses a Lanczos
    kernel of the given order; decimating, a Kaiser-windowed sinc low-pass
    whose cut-off sits below the output Nyquist frequency. Every phase row is
    normalised to unit gain at DC.

    Up to 2048 phases the table holds one exact row per phase; beyond that it
    holds 2049 rows and neighbouring rows are interpolated linearly, which
    bounds the memory of unusual rate pairs (47999 -> 48000).

    Input goes into a double-mapped ring (each sample stored at w and
    w + capacity), so every filter window is contiguous. pushBlock() writes
    input, PopBlock() produces as many outputs as the input allows. Rows are
    stored padded with zeros to a multiple of eight coefficients. A
    decimator with exact phases computes its outputs in groups of four that
    share one input window; it keeps the rows in four copies, each moved by
    the offset of its output within the group.

    The filter table depends on the two rates alone and is shared by all
    converters of the same pair in the process (read-only once built).

    Thread contract: construction allocates, may throw std::invalid_argument
    and briefly locks the process-wide table cache (preparing thread only);
    everything else is noexcept, allocation-free and meant for one thread at
    a time (the audio thread once prepared). Destruction may free a table no
    other converter uses (preparing thread).
    Only <float, 1, 12> is instantiated.
*/
template <typename T, int NumChannels, int Order>
class LanczosResampler
{
    static_assert(NumChannels == 1, "one channel per resampler");

public:
    /** Throws std::invalid_argument "SRC requires positive integer sample
        rates up to 1 MHz" for a rate that is not a finite whole number in
        1 ... 1,000,000. maxInputBlock is the largest block given to
        pushBlock() between two PopBlock() rounds. */
    LanczosResampler(double inputRate, double outputRate, std::size_t maxInputBlock);

    /** Writes up to count outputs to out[0]; stops early, returning how many
        it wrote, when the ring does not yet hold the input the next output
        needs. */
    std::size_t PopBlock(T** out, std::size_t count) noexcept;

    /** Appends m input samples (m must not exceed the ring capacity). */
    void pushBlock(const T* in, std::size_t m) noexcept;

    /** Appends m zeros. */
    void pushZeros(std::size_t m) noexcept;

    /** Back to the state after construction: ring zeroed, counters 0. */
    void clear() noexcept;

    /** Moves the running counters back by whole ring lengths once the input
        count exceeds four ring lengths; the output is unchanged. */
    void rebase() noexcept;

    /** Outputs PopBlock() could deliver now. */
    std::size_t available() const noexcept;

    int getHalfWidth() const noexcept { return halfWidth; }
    int getTaps() const noexcept { return taps; }
    int getPhases() const noexcept { return phases; }
    bool hasExactPhases() const noexcept { return exactPhases; }
    long getNumerator() const noexcept { return numerator; }
    long getDenominator() const noexcept { return denominator; }
    std::size_t getCapacity() const noexcept { return capacity; }
    long getInputCount() const noexcept { return inputCount; }
    long getPosition() const noexcept { return position; }
    /** Filter coefficient of a row and tap (for tests). */
    T coefficient(int row, int tap) const noexcept
    {
        return table->filter[(std::size_t) row * stride + (std::size_t) tap];
    }
    int getRows() const noexcept { return exactPhases ? phases : phases + 1; }

private:
    // The filter design of one rate pair, shared by every converter of that
    // pair in the process and never changed once built.
    struct Table
    {
        std::vector<T, CacheAlignedAllocator<T>> filter;
        // Decimators with exact phases: filter holds four tables (see
        // buildShiftedTables()) and shifts the taps each row is moved by.
        std::vector<int> shifts;
        // Row length: taps (plus shifts) rounded up to whole vectors of
        // eight, the extra coefficients zero, so the dot products need no
        // scalar tail.
        std::size_t stride = 2 * Order;
    };

    template <typename Build>
    static std::shared_ptr<const Table> sharedTable(long inputRate, long outputRate, Build&& build);
    std::shared_ptr<Table> design(double ratio, double cutoff, int rows) const;
    void buildShiftedTables(Table& made) const;
    void writeRing(const T* in, std::size_t m, bool zeros) noexcept;
    void popInterpolated(T* dest, std::size_t count, long base, long phase) const noexcept;

    std::shared_ptr<const Table> table;
    std::vector<T, CacheAlignedAllocator<T>> ring;
    std::size_t capacity = 0;
    std::size_t writeIndex = 0;
    long numerator = 1;
    long denominator = 1;
    long inputCount = 0;
    long position = 0;
    int halfWidth = Order;
    int taps = 2 * Order;
    int phases = 1;
    bool exactPhases = true;
    std::size_t stride = 2 * Order; // table->stride
    // Place of the next output in its group of four (output count mod 4),
    // for decimators with shifted tables.
    unsigned slot = 0;
};

extern template class LanczosResampler<float, 1, 12>;
} // namespace dsp
