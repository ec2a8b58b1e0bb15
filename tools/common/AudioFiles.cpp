/*
 * Resolves tool paths and moves whole WAV files to and from float buffers. Failures come back as a
 * Result whose message names the file, and the reader sets its output arguments only after its
 * checks pass.
 */
#include "AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <memory>

namespace rezazu::tools
{
// An absolute path is returned as it is; a relative one starts at the working directory.
juce::File commandLineFile(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

juce::Result readWav(const juce::File& file, int channelsWanted, juce::AudioBuffer<float>& audio, double& sampleRate)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return juce::Result::fail("cannot open " + file.getFullPathName());
    juce::WavAudioFormat wav;
    // createReaderFor takes over the stream; the true makes it delete the stream when the format
    // does not match.
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.release(), true));
    if (reader == nullptr)
        return juce::Result::fail("not a WAV file: " + file.getFullPathName());
    // Must precede the cast to int below, which would not hold a longer length.
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        return juce::Result::fail("too long for one buffer: " + file.getFullPathName());

    // A positive request wins; otherwise a six-channel file gives two.
    const int channels = channelsWanted > 0 ? channelsWanted : juce::jlimit(1, 2, (int) reader->numChannels);
    const int length = (int) reader->lengthInSamples;
    audio.setSize(channels, length);
    audio.clear();
    reader->read(&audio, 0, length, 0, true, channels > 1);
    sampleRate = reader->sampleRate;
    return juce::Result::ok();
}

juce::Result writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                      int bitsPerSample)
{
    // Without this, the new data would be appended to an existing file.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream(file.createOutputStream());
    if (stream == nullptr)
        return juce::Result::fail("cannot write " + file.getFullPathName());
    juce::WavAudioFormat wav;
    // The writer takes the stream over only on success, so the unique_ptr keeps it until the null
    // check has passed.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail("cannot write a WAV file of this rate and format: " + file.getFullPathName());
    stream.release(); // the writer owns it now
    if (!writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
        return juce::Result::fail("cannot write " + file.getFullPathName());
    return juce::Result::ok();
}
} // namespace rezazu::tools
