#pragma once

#include "host/AlignDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace rezazu::dsp
{
/** PRE DRIVE, the extra input drive a PRE's console BUS sends: the gain
    raises the level into the colouring stages, and its inverse, delayed by
    the PRE's total latency, takes it back where the processed path comes
    out, so that 0 dB is neutral and a held drive leaves the output level
    where it was. The compensation keeps running for ceil(latency) + 2
    samples after the gain has come back to 1.

    Thread contract: prepare() on the preparing thread while no audio runs
    (it allocates); beginBlock() and nextGain() on the audio thread, without
    allocation or lock for blocks up to the prepared size.
*/
class PreDrive
{
public:
    /** Gain 1 (ramp of 30 ms), the inverse delay (capacity 8192, linear
        interpolation) at latencySamples, the gains buffer two channels x
        maxBlockSize, nothing held. */
    void prepare(double sampleRate, int maxBlockSize, double latencySamples);

    /** The block's drive in dB (clamped to 0..24, non-finite as 0) becomes
        the gain's target; decides whether this block compensates. */
    void beginBlock(float driveDb, int numSamples) noexcept;

    /** The drive gain of sample i of the block (1 when not compensating);
        stores the inverse and the delayed inverse into gains. */
    float nextGain(int i) noexcept;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> gain{1.0f};
    rezazu::dsp::AlignDelay inverseDelay{8192};
    juce::AudioBuffer<float> gains; ///< channel 0: 1/g per sample; channel 1: the same delayed by the latency
    int holdSamples = 2;
    int holdRemaining = 0;
    bool compensating = false;
    bool ramping = false;
    float currentGain = 1.0f;
    float currentInverse = 1.0f;
};
} // namespace rezazu::dsp
