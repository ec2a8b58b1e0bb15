#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace rezazu::tools
{
/** A deterministic stereo test signal, band-limited well below Nyquist at
    any rate from 44.1 kHz: a sum of sines from 40 Hz to 0.2 x rate (at most
    12 kHz) with fixed pseudo-random phases, peak about -10 dBFS, the right
    channel a different mix than the left. */
juce::AudioBuffer<float> makeTestSignal(double sampleRate, int numSamples);
} // namespace rezazu::tools
