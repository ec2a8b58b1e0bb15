#pragma once

#include "bus/processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace rezazu::test
{
/** A private home folder and console-region folder for the whole test
    program, made before the first processor exists: nothing here touches the
    user's real preset folders or consoles. */
juce::File testHome();

/** A processor in a private environment (see testHome). */
std::unique_ptr<DuzavuRevAudioProcessor> makeProcessor();

/** Sets a parameter by ID in its own units, as a host would. */
void setParameter(DuzavuRevAudioProcessor& p, const juce::String& id, float value);
float getParameter(DuzavuRevAudioProcessor& p, const juce::String& id);

/** Neutral settings: drive, load, iron, glue 0, alive and sweet off, output 0 dB. */
void setNeutral(DuzavuRevAudioProcessor& p);

/** Band-limited stereo test signal (sines from 40 Hz to 0.2 x rate). */
juce::AudioBuffer<float> testSignal(double sampleRate, int numSamples);

/** Catches what the code under test writes to juce::Logger while it lives
    (one test at a time: the logger is process-wide). */
struct CapturedLog : juce::Logger
{
    CapturedLog() { juce::Logger::setCurrentLogger(this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.add(message); }
    juce::StringArray lines;
};

/** Renders input through p in host blocks of the given sizes (used in turn). */
juce::AudioBuffer<float> render(DuzavuRevAudioProcessor& p, const juce::AudioBuffer<float>& input,
                                std::initializer_list<int> blockSizes, bool bypassed = false);
} // namespace rezazu::test
