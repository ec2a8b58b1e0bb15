#pragma once

#include <array>
#include <cstddef>

namespace rezazu::dsp
{
/** The PRE's switchable low cut with three slopes: 0 "6 dB/oct" (first-order
    high-pass with a gentle +1.5 dB bell at 1.45 f), 1 "12 dB/oct" (second
    order, Q 1.05) and 2 "Bessel 12 dB/oct" (second order, Q 1/sqrt 3, designed
    at 0.786 f so that f is its -3 dB point).

    Frequency changes glide on a logarithmic scale (22 ms time constant, a new
    design every 16 samples). Switching the filter on or off or changing its
    slope never steps the output: the jump is taken up by an offset that
    decays with an 18 ms time constant. The first configuration after
    prepare() is applied without that bridge.

    Thread contract: prepare() on the preparing thread while no audio runs;
    process() and the accessors on the audio thread. process() allocates
    nothing, locks nothing, and calls the library's tan/sin/cos/exp at most
    once per 16 samples (while gliding) or once per change.
*/
class MusicalLowCut
{
public:
    /** One biquad in transposed direct form II, coefficients normalised by
        a0. */
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
    };

    /** The legacy "lowcut" choice's frequencies; index 0 ("OFF") stands for
        50 Hz. */
    static constexpr std::array<float, 13> lowCutHz{50.0f,  30.0f,  40.0f,  50.0f,  60.0f,  70.0f, 80.0f,
                                                    100.0f, 120.0f, 160.0f, 220.0f, 300.0f, 400.0f};

    /** Sets the rate (at least 8 kHz) and channel count (1..2), clears the
        memories, the last outputs and the offsets, puts the design frequency
        on the target (50 Hz until a block asked for another) and leaves the
        filter unconfigured, so the next block designs it. */
    void prepare(double sampleRate, int numChannels) noexcept;

    /** One block in place on the first min(numChannels, channels) channels:
        enabledParam is the raw "lowcutenabled", frequencyParam "lowcutfreq"
        (Hz), legacyIndex the legacy "lowcut" choice (0..12) and slopeIndex
        "lowcutslope" (0..2); out-of-range values are clamped. The filter is on
        when the legacy index is above 0 or enabledParam above 0.5; its
        frequency is frequencyParam when enabledParam is above 0.5, else the
        legacy table's, clamped to 20..400 Hz. A non-finite input sample is
        taken as 0; an output that overflows is written as 0 and clears the
        channel's memories, so they only ever hold finite values. */
    void process(float* const* channelData, int numChannels, int numSamples, float enabledParam, float frequencyParam,
                 int legacyIndex, int slopeIndex) noexcept;

    /** Designs both sections for `frequency` and the applied slope, for both
        channels; clears every memory unless keepState. */
    void applyFilterCoefficients(float frequency, bool keepState) noexcept;

    bool isEnabled() const noexcept { return enabled; }
    int appliedSlope() const noexcept { return slope; }
    float designFrequency() const noexcept { return currentFrequency; }
    float targetFrequencyHz() const noexcept { return targetFrequency; }
    float offsetOf(int channel) const noexcept { return offset[(std::size_t) channel]; }
    const Section& section(int channel, int index) const noexcept
    {
        return sections[(std::size_t) channel][(std::size_t) index];
    }

private:
    /** The glide countdown moved on by n samples without a glide step. */
    void advanceGlideCountdown(int n) noexcept;

    /** Channel k through its sections while nothing glides or bridges. */
    void filterSettled(float* x, int n, int k) noexcept;

    std::array<std::array<Section, 2>, 2> sections{};
    std::array<float, 2> lastOutput{};
    std::array<float, 2> offset{};
    double sampleRate = 48000.0;
    float offsetDecay = 0.0f;
    float glideCoefficient = 0.0f;
    float targetFrequency = 50.0f;
    float currentFrequency = 50.0f;
    double logFrequency = 3.912023005428146; // in double: a float glide stalls short of its target
    int glideCountdown = 0;
    int channels = 2;
    int requestedSlope = 1;
    int slope = -1;
    bool requestedEnabled = false;
    bool enabled = false;
    bool initialised = false;
    bool capture = false;
};
} // namespace rezazu::dsp
