#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace rezazu::tools
{
/** A file named on the command line: relative paths start in the working
    folder and a leading "~" is the home folder, as in a shell. */
juce::File commandLineFile(const juce::String& path);

/** Reads the first channelsWanted channels of a WAV file into audio (a mono
    file fills every wanted channel) and its rate into sampleRate. With
    channelsWanted 0 the buffer gets the file's channel count, at most 2.
    Fails with a message when the file cannot be opened, is not WAV or is too
    long for one buffer. */
juce::Result readWav(const juce::File& file, int channelsWanted, juce::AudioBuffer<float>& audio, double& sampleRate);

/** Writes audio to file as WAV, replacing it, with the given bits per sample
    (32 writes floats). */
juce::Result writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                      int bitsPerSample);
} // namespace rezazu::tools
