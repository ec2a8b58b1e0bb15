#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace rezazu::bus
{
/** Result of preparing the master-chain impulse response for a host rate. */
struct ResampledImpulse
{
    juce::AudioBuffer<float> buffer; // 2 channels
    int delay = 0;                   // samples of delay the resampler added (D)
};

/** Blackman-windowed sinc resampling of a stereo response from sourceRate
    to targetRate. Equal rates give the source unchanged and delay 0.
    Runs off the audio thread (it allocates). */
ResampledImpulse resampleImpulse(const juce::AudioBuffer<float>& source, double sourceRate, double targetRate);

/** Reads the embedded master-chain response (2 x 4096 samples, cleared
    where the file has no data; silent when it cannot be read) and its rate. */
juce::AudioBuffer<float> readMasterChainImpulse(double& sourceRate);
} // namespace rezazu::bus
