/*
 * Implements the helpers that the PRE processor tests share: making a processor in a private home,
 * playing a BUS on a console, setting parameters and rendering audio in blocks. The test signal,
 * the plain rendering and the setting of parameters are passed on to helpers shared more widely. A
 * typical test makes a processor, sets its parameters, prepares it and then renders; preparing is
 * left to the test.
 */
#include "PreTestSupport.h"

#include "support/PrivateHome.h"
#include "support/ProcessorBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace rezazu::test
{

juce::File testHome()
{
    return privateHome("pre-processor-home");
}

std::unique_ptr<RozuraZurAudioProcessor> makePre(int channels)
{
    // Called for its effect: the private home has to exist before the constructor runs.
    testHome();
    auto p = std::make_unique<RozuraZurAudioProcessor>();
    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::mono());
        layout.outputBuses.add(juce::AudioChannelSet::mono());
        const bool ok = p->setBusesLayout(layout);
        jassert(ok);
        // In a release build jassert does not use ok, which would then give an unused-variable
        // warning.
        juce::ignoreUnused(ok);
    }
    return p;
}

ConsoleBus::ConsoleBus(std::uint64_t id)
{
    EXPECT_TRUE(connection.select(id));
    connection.tone.publishPreDrive(0.0f);
    connection.tone.publishAliveAmount(100.0f);
}

void ConsoleBus::setOriginal(bool original)
{
    // Held while the loaded pointer is in use, so code that takes this mutex to replace the
    // connection's current console cannot do so midway.
    const std::lock_guard<std::mutex> lock(connection.mutex);
    connection.current.load()->directory.setOriginal(original);
}

void setParameter(RozuraZurAudioProcessor& p, const juce::String& id, float value)
{
    setParameterIn(p.parameters, id, value);
}

float getParameter(RozuraZurAudioProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue(id)->load();
}

// Leaves "model", "eco" and "output" as they are. The low cut is switched off through both its
// newer switch and its older choice.
void setLinear(RozuraZurAudioProcessor& p)
{
    setParameter(p, "headroom", 24.0f);
    setParameter(p, "input", 0.0f);
    setParameter(p, "texture", 100.0f);
    setParameter(p, "alive", 0.0f);
    setParameter(p, "lowcutenabled", 0.0f);
    setParameter(p, "lowcut", 0.0f);
    setParameter(p, "mix", 100.0f);
}

juce::AudioBuffer<float> testSignal(double sampleRate, int numSamples, int channels, float amplitude)
{
    return sineMix(sampleRate, numSamples, channels, amplitude);
}

juce::AudioBuffer<float> render(RozuraZurAudioProcessor& p, const juce::AudioBuffer<float>& input,
                                std::initializer_list<int> blockSizes, bool bypassed)
{
    return renderInBlocks(p, input, blockSizes, bypassed);
}

juce::AudioBuffer<float> renderWithChanges(RozuraZurAudioProcessor& p, const juce::AudioBuffer<float>& input, int block,
                                           const std::function<void(int)>& change)
{
    // A copy of the input, processed in place through views into its own memory.
    juce::AudioBuffer<float> out(input);
    juce::MidiBuffer midi;
    for (int k = 0, pos = 0; pos < out.getNumSamples(); ++k, pos += block)
    {
        change(k);
        float* channels[2] = {out.getWritePointer(0, pos), out.getWritePointer(1, pos)};
        // The last block may be shorter: 1000 frames in blocks of 441 run as 441, 441 and 118.
        juce::AudioBuffer<float> view(channels, 2, std::min(block, out.getNumSamples() - pos));
        p.processBlock(view, midi);
    }
    return out;
}

float largestStep(const juce::AudioBuffer<float>& x, int from, int to)
{
    float step = 0.0f;
    for (int ch = 0; ch < x.getNumChannels(); ++ch)
    {
        const float* d = x.getReadPointer(ch);
        // Starts at 1 at the earliest, as each step needs the sample before it. With from = 480
        // the first step is from 479 to 480, so a jump right at the border counts.
        for (int i = std::max(from, 1); i < std::min(to, x.getNumSamples()); ++i)
            step = std::max(step, std::abs(d[i] - d[i - 1]));
    }
    return step;
}
} // namespace rezazu::test
