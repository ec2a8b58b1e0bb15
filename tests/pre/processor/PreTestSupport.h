#pragma once

#include "pre/processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace rezazu::test
{
/** A private home folder and console-region folder for the whole test
    program, made before the first processor exists: nothing here touches the
    user's real preset folders or consoles. */
juce::File testHome();

/** A processor in a private environment (see testHome), stereo or mono. */
std::unique_ptr<RozuraZurAudioProcessor> makePre(int channels = 2);

/** A BUS's side of a console in this process: its connection (directory
    slot, tone slot with PRE DRIVE 0 dB and PRE ALIVE 100 %) on console id. */
struct ConsoleBus
{
    explicit ConsoleBus(std::uint64_t id);
    void setOriginal(bool original);
    std::uint64_t instanceId() const { return connection.discovery.instanceId(); }

    // The private region folder exists before the connection maps anything.
    bool privateFolder = testHome().exists();
    rezazu::console::Connection connection{true};
};

/** Sets a parameter by ID in its own units (choice index, 0/1), as a host would. */
void setParameter(RozuraZurAudioProcessor& p, const juce::String& id, float value);
float getParameter(RozuraZurAudioProcessor& p, const juce::String& id);

/** Settings at which the chain is linear: no drive from headroom or input,
    texture 100 %, ALIVE and low cut off, full mix. */
void setLinear(RozuraZurAudioProcessor& p);

/** Band-limited test signal of `channels` channels: sines from 40 Hz to
    min(12 kHz, 0.2 rate), each at `amplitude`. */
juce::AudioBuffer<float> testSignal(double sampleRate, int numSamples, int channels = 2, float amplitude = 0.02f);

/** Renders input through p in host blocks of the given sizes (used in turn). */
juce::AudioBuffer<float> render(RozuraZurAudioProcessor& p, const juce::AudioBuffer<float>& input,
                                std::initializer_list<int> blockSizes, bool bypassed = false);

/** Renders a stereo input through p in host blocks of `block` frames,
    calling change(k) before block k (parameter automation, switches). */
juce::AudioBuffer<float> renderWithChanges(RozuraZurAudioProcessor& p, const juce::AudioBuffer<float>& input, int block,
                                           const std::function<void(int)>& change);

/** The largest |x[i] - x[i-1]| over channels in [from, to). */
float largestStep(const juce::AudioBuffer<float>& x, int from, int to);

/** How far two renders of the same models may differ, relative to their
    level, when they run on different kernel sets or take another road
    through the same one (a model restarted, a quality crossfade summing in
    another order): the engine's kernels hold every set to 1e-5 of each
    other. */
constexpr float kernelTolerance = 1.0e-5f;

/** The largest step a switch may take in a programme whose own largest step
    is `programme`: that step, give or take the kernels' rounding. */
inline float allowedStep(float programme)
{
    return programme * (1.0f + kernelTolerance);
}
} // namespace rezazu::test
