#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace rezazu::dsp
{
/** Zero-latency convolution of a stereo signal with a stereo impulse response
    (left input with the left response, right with the right), uniformly
    partitioned in the frequency domain.

    The response is cut into partitions of P samples; each is kept as the
    spectrum of a 2P-point transform. Every call transforms the current,
    partly filled input partition together with the previous one and adds the
    contributions of the older input partitions, summed once per partition, so
    an output sample is ready as soon as its input sample arrived. Both
    channels share one complex transform (left as the real, right as the
    imaginary part), so each call runs one forward and one inverse transform
    for the pair, whatever the call's length up to P.

    Inputs must be finite (the BUS block entry cleans them): as the channels
    share their transforms, a non-finite sample would spoil both channels
    for the length of the response.

    The cost per sample is independent of the caller's block size: a call
    longer than P is walked partition by partition, a shorter one pays for one
    2P-point transform pair.

    Thread contract: prepare() on the preparing thread while no audio runs (it
    allocates); afterwards only the audio thread calls reset() and process(),
    which are noexcept and never allocate. */
class StereoConvolution
{
public:
    /** Loads the response (the first two channels; a mono response serves
        both) with partitions of partitionSize samples, rounded up to a power
        of two of at least 16, and resets. */
    void prepare(const juce::AudioBuffer<float>& response, int partitionSize);

    /** Forgets the input history. */
    void reset() noexcept;

    /** Convolves n samples of one or two channels in place (the right
        pointer may be null for one channel, which uses the left response). */
    void process(float* left, float* right, int n) noexcept;

    int getPartitionSize() const noexcept { return size; }
    int getNumPartitions() const noexcept { return partitions; }
    bool isPrepared() const noexcept { return size > 0; }

private:
    /** In-place complex transform of the work arrays (split real and
        imaginary parts), forward direction. */
    void transform() noexcept;

    /** Splits the joint spectrum in the work arrays into the left and right
        half spectra (bins 0..P). */
    void splitSpectrum(float* leftRe, float* leftIm, float* rightRe, float* rightIm) const noexcept;

    void accumulateHistory() noexcept;
    void processPiece(float* left, float* right, int m) noexcept;

    int size = 0;       // P
    int fftSize = 0;    // N = 2P
    int bins = 0;       // P + 1
    int partitions = 0; // K

    // Transform tables: bit reversal and per-stage twiddles, stage by stage.
    std::vector<int> bitReverse;
    std::vector<float> twiddleRe, twiddleIm;

    // Spectra of the response: partition k, channel c at ((k * 2 + c) * bins).
    std::vector<float> responseRe, responseIm;
    // Spectra of past input windows, a ring of K entries laid out the same way.
    std::vector<float> historyRe, historyIm;
    int newest = 0; // ring index of the latest complete window

    // Sum of the older partitions' contributions for the current partition.
    std::vector<float> sumRe, sumIm;
    bool sumReady = false;

    // Time-domain input window per channel: previous partition, then the
    // current one (zero beyond the samples that arrived).
    std::vector<float> windowLeft, windowRight;
    int fill = 0;

    // Work arrays of the transform and the half spectra of one call.
    std::vector<float> workRe, workIm;
    std::vector<float> spectrumRe, spectrumIm;
};
} // namespace rezazu::dsp
