/*
 * Overlap-save convolution in the frequency domain. prepare() must come first: it sizes the arrays
 * and turns each slice of the response into left and right half spectra. process() then cuts the
 * caller's samples into pieces that never cross a partition edge. Each piece enters a
 * two-partition input window, which is transformed, multiplied by the first response partition,
 * added to a stored sum of older products and transformed back. That sum is built once per
 * partition from a ring of past window spectra; the piece that completes a partition advances the
 * ring and slides the window.
 */
#include "StereoConvolution.h"

#include "bus/dsp/BusKernels.h"

#include <algorithm>
#include <cmath>

namespace rezazu::dsp
{
void StereoConvolution::prepare(const juce::AudioBuffer<float>& response, int partitionSize)
{
    // Doubling from 16 gives the power of two that the radix-2 transform needs: a request of 100
    // becomes 128, one below 16 becomes 16, and growth stops at 65536.
    size = 16;
    while (size < partitionSize && size < (1 << 16))
        size *= 2;
    fftSize = 2 * size;
    bins = size + 1;

    // An empty response convolves as a unit impulse rather than silence.
    juce::AudioBuffer<float> unit(1, 1);
    unit.setSample(0, 0, 1.0f);
    const auto& ir = response.getNumChannels() > 0 && response.getNumSamples() > 0 ? response : unit;
    const int length = ir.getNumSamples();
    const float* irLeft = ir.getReadPointer(0);
    const float* irRight = ir.getReadPointer(juce::jmin(1, ir.getNumChannels() - 1));
    // Rounds up so that a short tail gets its own partition: 1000 samples at size 256 give (1000 +
    // 255) / 256 = 4, the last holding 232.
    partitions = juce::jmax(1, (length + size - 1) / size);

    int bits = 0;
    while ((1 << bits) < fftSize)
        ++bits;
    // Entry i is i with its bits mirrored: for 32 points bits is 5, and index 1 (00001) maps to 16
    // (10000).
    bitReverse.assign((size_t) fftSize, 0);
    for (int i = 0; i < fftSize; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        bitReverse[(size_t) i] = r;
    }
    twiddleRe.clear();
    twiddleIm.clear();
    // The stage of half-length h adds h factors, so its run starts at index h - 1 and the whole
    // table has fftSize - 1 entries.
    for (int half = 1; half < fftSize; half *= 2)
        for (int j = 0; j < half; ++j)
        {
            const double angle = -juce::MathConstants<double>::pi * j / half;
            twiddleRe.push_back((float) std::cos(angle));
            twiddleIm.push_back((float) std::sin(angle));
        }

    const auto spectra = (size_t) (partitions * 2 * bins);
    responseRe.assign(spectra, 0.0f);
    responseIm.assign(spectra, 0.0f);
    historyRe.assign(spectra, 0.0f);
    historyIm.assign(spectra, 0.0f);
    sumRe.assign((size_t) (2 * bins), 0.0f);
    sumIm.assign((size_t) (2 * bins), 0.0f);
    spectrumRe.assign((size_t) (2 * bins), 0.0f);
    spectrumIm.assign((size_t) (2 * bins), 0.0f);
    windowLeft.assign((size_t) fftSize, 0.0f);
    windowRight.assign((size_t) fftSize, 0.0f);
    workRe.assign((size_t) fftSize, 0.0f);
    workIm.assign((size_t) fftSize, 0.0f);

    for (int k = 0; k < partitions; ++k)
    {
        // The previous pass left a spectrum here. Zeros above the slice give the convolution tail
        // room in the 2P-point transform and pad a short last slice.
        std::fill(workRe.begin(), workRe.end(), 0.0f);
        std::fill(workIm.begin(), workIm.end(), 0.0f);
        const int count = juce::jmin(size, length - k * size);
        std::copy(irLeft + k * size, irLeft + k * size + count, workRe.begin());
        std::copy(irRight + k * size, irRight + k * size + count, workIm.begin());
        transform();
        const auto at = (size_t) (k * 2 * bins);
        splitSpectrum(&responseRe[at], &responseIm[at], &responseRe[at + (size_t) bins],
                      &responseIm[at + (size_t) bins]);
    }
    reset();
}

void StereoConvolution::reset() noexcept
{
    std::fill(historyRe.begin(), historyRe.end(), 0.0f);
    std::fill(historyIm.begin(), historyIm.end(), 0.0f);
    std::fill(windowLeft.begin(), windowLeft.end(), 0.0f);
    std::fill(windowRight.begin(), windowRight.end(), 0.0f);
    // The stored sum needs no clearing: with sumReady false, the next piece rebuilds it from the
    // zeroed history before reading it.
    newest = 0;
    fill = 0;
    sumReady = false;
}

void StereoConvolution::transform() noexcept
{
    float* __restrict re = workRe.data();
    float* __restrict im = workIm.data();
    const int n = fftSize;
    for (int i = 0; i < n; ++i)
    {
        const int j = bitReverse[(size_t) i];
        // The test swaps each pair once; without it the second visit would undo the first.
        if (i < j)
        {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }

    // Radix-2 stages: the first one has only the trivial twiddle.
    for (int i = 0; i < n; i += 2)
    {
        const float ar = re[i], ai = im[i], br = re[i + 1], bi = im[i + 1];
        re[i] = ar + br;
        im[i] = ai + bi;
        re[i + 1] = ar - br;
        im[i + 1] = ai - bi;
    }
    busKernels().butterflyStages(re, im, n, twiddleRe.data(), twiddleIm.data());
}

void StereoConvolution::splitSpectrum(float* leftRe, float* leftIm, float* rightRe, float* rightIm) const noexcept
{
    // With z = l + i r, L[k] = (Z[k] + conj Z[N-k]) / 2 and
    // R[k] = (Z[k] - conj Z[N-k]) / 2i.
    const float* re = workRe.data();
    const float* im = workIm.data();
    const int mask = fftSize - 1;
    for (int k = 0; k < bins; ++k)
    {
        // The mask sends bin 0 to itself instead of to fftSize, one past the end. Bin P is its own
        // mirror too, so both bins get a zero imaginary part.
        const int m = (fftSize - k) & mask;
        const float ar = re[k], ai = im[k], br = re[m], bi = im[m];
        leftRe[k] = 0.5f * (ar + br);
        leftIm[k] = 0.5f * (ai - bi);
        rightRe[k] = 0.5f * (ai + bi);
        rightIm[k] = 0.5f * (br - ar);
    }
}

void StereoConvolution::accumulateHistory() noexcept
{
    const int count = 2 * bins;
    float* __restrict accRe = sumRe.data();
    float* __restrict accIm = sumIm.data();
    std::fill(accRe, accRe + count, 0.0f);
    std::fill(accIm, accIm + count, 0.0f);
    const auto& kernels = busKernels();
    for (int k = 1; k < partitions; ++k)
    {
        // k = 1 reads the newest complete window and higher k goes back in time. With 4 partitions
        // and newest = 0, k = 1, 2, 3 read slots 0, 3, 2; slot 1 holds the oldest window and is
        // overwritten next. Adding partitions keeps the dividend from going negative.
        const int slot = (newest - (k - 1) + partitions) % partitions;
        const auto x = (size_t) (slot * count);
        const auto h = (size_t) (k * count);
        kernels.multiplyAccumulate(accRe, accIm, historyRe.data() + x, historyIm.data() + x, responseRe.data() + h,
                                   responseIm.data() + h, count);
    }
}

void StereoConvolution::processPiece(float* left, float* right, int m) noexcept
{
    // The sum depends on complete windows alone, so later pieces of the same partition reuse it.
    if (!sumReady)
    {
        accumulateHistory();
        sumReady = true;
    }

    float* inLeft = windowLeft.data() + size + fill;
    float* inRight = windowRight.data() + size + fill;
    std::copy(left, left + m, inLeft);
    // Without a right channel these positions keep the zeros left by reset() or the last slide.
    if (right != nullptr)
        std::copy(right, right + m, inRight);
    std::copy(windowLeft.begin(), windowLeft.end(), workRe.begin());
    std::copy(windowRight.begin(), windowRight.end(), workIm.begin());
    transform();

    const int count = 2 * bins;
    float* __restrict sr = spectrumRe.data();
    float* __restrict si = spectrumIm.data();
    splitSpectrum(sr, si, sr + bins, si + bins);

    // process() caps m at size - fill, so this total can reach size but not pass it.
    const bool complete = fill + m == size;
    if (complete)
    {
        // This window is whole now: it joins the history of older partitions.
        newest = (newest + 1) % partitions;
        // The copy has to happen before the product below, which overwrites sr and si.
        std::copy(sr, sr + count, historyRe.begin() + (std::ptrdiff_t)(newest * count));
        std::copy(si, si + count, historyIm.begin() + (std::ptrdiff_t)(newest * count));
    }

    // Y = older partitions' sum + current window x first response partition.
    {
        const float* __restrict accRe = sumRe.data();
        const float* __restrict accIm = sumIm.data();
        const float* __restrict hr = responseRe.data();
        const float* __restrict hi = responseIm.data();
        for (int b = 0; b < count; ++b)
        {
            const float yr = accRe[b] + sr[b] * hr[b] - si[b] * hi[b];
            const float yi = accIm[b] + sr[b] * hi[b] + si[b] * hr[b];
            sr[b] = yr;
            si[b] = yi;
        }
    }

    // Joint spectrum Z = Y_left + i Y_right, conjugated so the forward
    // transform computes the inverse.
    {
        float* __restrict zr = workRe.data();
        float* __restrict zi = workIm.data();
        const float* lr = sr;
        const float* li = si;
        const float* rr = sr + bins;
        const float* ri = si + bins;
        for (int k = 0; k < bins; ++k)
        {
            zr[k] = lr[k] - ri[k];
            zi[k] = -(li[k] + rr[k]);
        }
        // The upper bins come from the symmetry of a real signal's spectrum, Y[k] = conj Y[N-k];
        // m2 runs from P - 1 down to 1.
        for (int k = bins; k < fftSize; ++k)
        {
            const int m2 = fftSize - k;
            zr[k] = lr[m2] + ri[m2];
            zi[k] = li[m2] - rr[m2];
        }
    }
    transform();

    const float scale = 1.0f / (float) fftSize;
    // Circular wrap-around spoils the first half of the result, so output is read from the second
    // half, at the offset where the input was written. The zeros standing for samples yet to
    // arrive affect only later positions.
    const float* outRe = workRe.data() + size + fill;
    const float* outIm = workIm.data() + size + fill;
    for (int i = 0; i < m; ++i)
        left[i] = outRe[i] * scale;
    // The transform yields the conjugate of the signal times fftSize, hence the minus sign for the
    // imaginary part.
    if (right != nullptr)
        for (int i = 0; i < m; ++i)
            right[i] = -outIm[i] * scale;

    fill += m;
    if (complete)
    {
        // Later partial transforms rely on zeros beyond the last arrived sample, so the current
        // half is cleared once it has become the previous one.
        std::copy(windowLeft.begin() + size, windowLeft.end(), windowLeft.begin());
        std::copy(windowRight.begin() + size, windowRight.end(), windowRight.begin());
        std::fill(windowLeft.begin() + size, windowLeft.end(), 0.0f);
        std::fill(windowRight.begin() + size, windowRight.end(), 0.0f);
        fill = 0;
        sumReady = false;
    }
}

void StereoConvolution::process(float* left, float* right, int n) noexcept
{
    if (size <= 0 || left == nullptr)
        return;
    for (int done = 0; done < n;)
    {
        // With size 256, fill 200 and n = 300, the pieces are 56 and 244 samples. fill is below
        // size here, so m is at least 1 and the loop advances.
        const int m = juce::jmin(n - done, size - fill);
        processPiece(left + done, right != nullptr ? right + done : nullptr, m);
        done += m;
    }
}
} // namespace rezazu::dsp
