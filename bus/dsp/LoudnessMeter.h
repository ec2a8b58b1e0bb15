#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rezazu::dsp
{
/** Momentary (400 ms), short-term (3 s) and gated integrated loudness from a
    stream of K-weighted sample energies (the sum over channels of the squared
    weighted samples).

    Every 100 ms a 400 ms gating block is taken. Blocks at or above -70 LUFS
    land in a histogram of 0.01 LU bins from -70 to +30 LUFS; each bin keeps the
    sum of its blocks' mean energies and their count, so the integrated value
    is exact in energy and the -10 LU relative gate is applied at 0.01 LU
    resolution.

    Thread contract: prepare() on the preparing thread while no audio runs (it
    allocates the ring); push(), reset() and the readouts on the audio thread,
    constant work per sample except integrated(), which walks the 10001 bins
    at most once per new gating block. No call allocates, locks or throws after
    prepare().
*/
class LoudnessMeter
{
public:
    static constexpr int numBins = 10001;
    static constexpr float silentLufs = -100.0f;

    /** Sizes the windows for the rate and clears all history. */
    void prepare(double sampleRate);

    /** Clears the windows, the gating histogram and the integrated value. */
    void reset() noexcept;

    /** Adds one sample energy. A non-finite or non-positive energy enters as 0. */
    void push(double energy) noexcept;

    /** Adds numSamples sample energies in order, the same as push() on each. */
    void push(const double* energies, int numSamples) noexcept;

    /** Momentary loudness in LUFS, -100..12; -100 until 400 ms were pushed. */
    float momentary() const noexcept;

    /** Short-term loudness in LUFS, -100..12; -100 until 3 s were pushed. */
    float shortTerm() const noexcept;

    /** Integrated loudness in LUFS, -100..12. Re-evaluated only when a gating
        block was added since the last call; -100 while no block passed the
        absolute gate. */
    float integrated() noexcept;

    /** True when a gating block was added since integrated() last evaluated. */
    bool integratedDirty() const noexcept { return dirty; }

    int momentaryLength() const noexcept { return momentaryLen; }
    int shortTermLength() const noexcept { return shortTermLen; }
    int hopLength() const noexcept { return hop; }
    std::int64_t samplesPushed() const noexcept { return total; }

    /** Gating blocks stored in a bin (for tests and diagnostics). */
    std::int64_t binCount(int bin) const noexcept { return counts.empty() ? 0 : counts[(std::size_t) bin]; }

private:
    static float windowLoudness(double sum, int length) noexcept;
    /** A 400 ms gating block of the given mean energy into the histogram. */
    void addGatingBlock(double mean) noexcept;

    int momentaryLen = 1;
    int shortTermLen = 1;
    int hop = 1;
    std::vector<double> ring;
    std::int64_t writeIndex = 0;
    std::int64_t total = 0;
    int hopCounter = 0;
    double momentarySum = 0.0;
    double shortTermSum = 0.0;
    std::vector<double> sums;         // numBins after prepare()
    std::vector<std::int64_t> counts; // numBins after prepare()
    bool dirty = false;
    float integratedValue = silentLufs;
};
} // namespace rezazu::dsp
