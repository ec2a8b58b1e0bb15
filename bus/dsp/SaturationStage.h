#pragma once

#include "bus/dsp/BusOversampling.h"
#include "host/AlignDelay.h"

#include <juce_dsp/juce_dsp.h>

namespace rezazu::bus
{
/** Values of one sub-block that the saturation stage reads from the rest of
    the chain. */
struct SaturationInputs
{
    float drive = 0.0f;         // smoothed "drive" x 0.01, 0..1
    float effectiveLoad = 0.0f; // load x (0.22 + 0.78 x activity), 0..1
    float linkAmount = 0.0f;    // mix-link amount, 0..1
    float character = 0.0f;     // smoothed character, 0..2 (OPEN, IRON, PUNCH)
};

/** The BUS's analogue nonlinearity at four times the host rate: an asymmetric
    tanh whose steepness and bias follow the character, a slow level-dependent
    polynomial colour mixed by the effective load, an emphasis of the fastest
    changes, and an optional breathing supply whose sag shrinks the curve's
    headroom. The shaped result is mixed with the latency-aligned dry signal
    by an amount that grows with drive and load.

    The processor owns the oversampler, the dry alignment delay (set to the
    oversampler's latency) and the saturation work buffer; they are passed to
    process() so the stage keeps only its own state. At most two channels are
    shaped.

    Thread contract: prepare() on the preparing thread while no audio runs;
    setBreathe(), process() and reset() on the audio thread only (noexcept,
    no allocation, no locks).
*/
class SaturationStage
{
public:
    using AlignDelay = rezazu::dsp::AlignDelay;

    /** Sets the rate-dependent constants (rate clamped to 8 kHz..768 kHz) and
        clears every state. */
    void prepare(double sampleRate) noexcept;

    /** Returns every state to its prepared value. */
    void reset() noexcept;

    /** The "breathe" choice (0 OFF, 1 SOFT, 2 DEEP, rounded and clamped):
        starts a 50 ms ramp of the breathe depth when its target changes. */
    void setBreathe(float breatheChoice) noexcept;

    /** Shapes `block` in place. `saturationBuffer` needs at least the block's
        size; `oversampling` and `dryDelay` must be prepared for the block's
        channels. Blocks longer than the oversampler's block size are run in
        pieces. */
    void process(juce::dsp::AudioBlock<float> block, juce::dsp::AudioBlock<float> saturationBuffer,
                 rezazu::dsp::BusOversampling& oversampling, AlignDelay& dryDelay,
                 const SaturationInputs& inputs) noexcept;

    /** Per-sub-block constants, derived from the inputs. */
    struct Shape
    {
        float sat = 0, sLin = 0, s = 0, c = 0;
        float a = 0, bias = 0, pre = 1, post = 1, t0 = 0, aPrime = 1;
        float k = 0, kA = 0, kB = 0, load = 0;
        bool skip = true;
    };
    Shape shapeFor(const SaturationInputs& inputs) const noexcept;

    /** Wet share of the stage for a saturation amount and effective load. */
    static float wetMix(float sat, float effectiveLoad) noexcept;

    /** The drive make-up the main block applies after this stage (not
        guarded): up to +2.4 dB at full drive. */
    static float driveMakeUp(float drive) noexcept;

    // Inspection for tests and the editor's diagnostics.
    double rateRatio() const noexcept { return r; }
    int emphasisDelayWhole() const noexcept { return delayWhole; }
    float emphasisDelayFraction() const noexcept { return delayFraction; }
    float breatheDepth() const noexcept { return depth; }
    float breatheTarget() const noexcept { return depthTarget; }
    int breatheCountdown() const noexcept { return countdown; }
    int breatheSteps() const noexcept { return steps; }
    double supplyState() const noexcept { return supply; }
    double envelopeState() const noexcept { return envelope; }
    double linkState() const noexcept { return linkSmoothed; }
    /** Lowest sag reached since the last reset (1 when it never sagged). */
    float lowestSag() const noexcept { return minSag; }

private:
    void processPiece(juce::dsp::AudioBlock<float> block, juce::dsp::AudioBlock<float> saturationBuffer,
                      rezazu::dsp::BusOversampling& oversampling, AlignDelay& dryDelay, const Shape& shape,
                      float linkAmount) noexcept;
    /** Shapes m (1..kRun) oversampled samples of the first channels (1 or
        2) of x in place; sag holds each sample's supply sag (withSag), or is
        not read. */
    template <bool withSag>
    void shapeRun(float* const* x, int channels, int m, const float* sag, const Shape& shape) noexcept;
    static constexpr int kRun = 64;

    double fs = 48000.0;
    double r = 1.0;
    int delayWhole = 1;
    float delayFraction = 0.0f;

    float rings[2][32] = {};
    int ringPositions[2] = {};
    float colour[2] = {};

    float depth = 0.0f, depthTarget = 0.0f, depthStep = 0.0f;
    int countdown = 0, steps = 1;

    double supply = 0.0, envelope = 0.0, linkSmoothed = 0.0;
    double cA = 0.0, cR = 0.0, cL = 0.0;
    float minSag = 1.0f;
};
} // namespace rezazu::bus
