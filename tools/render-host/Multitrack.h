#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace rezazu::tools
{
/** One track of the generated session: its name, its stereo audio, the
    PRE settings it is mixed with (ID=value pairs as the render host takes
    them) and its fader and pan in the mix. */
struct Track
{
    juce::String name;
    juce::AudioBuffer<float> audio;
    juce::StringArray preSettings;
    float faderDb = 0.0f;
    float pan = 0.0f; ///< -1 left .. +1 right
};

/** A deterministic multitrack song at any rate from 44.1 kHz: 120 BPM in
    4/4 over the chords Am F C G, one bar each. The tracks come in this order
    and repeat (with other seeds) beyond five:
    - "drums": kick on beats 1 and 3, snare on 2 and 4, closed hats on every
      eighth, the hats a little to the right;
    - "bass": a filtered saw plucking the chords' roots on eighths;
    - "keys": the chords as soft electric-piano voices, spread in stereo;
    - "voice": a sung line (a glottal pulse with vibrato through three vowel
      formants) in phrases with breaths between them;
    - "guitar": plucked strings (Karplus-Strong) arpeggiating the chords.
    Peaks stay below -3 dBFS on every track. The same arguments always give
    the same samples. */
std::vector<Track> makeMultitrack(double sampleRate, int numSamples, int trackCount);
} // namespace rezazu::tools
