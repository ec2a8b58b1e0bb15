/*
 * Creates processors in the private home and gives the bus tests short calls for setting
 * parameters, reading them and rendering audio, mostly by passing on to the shared helpers.
 */
#include "ProcessorTestSupport.h"

#include "support/PrivateHome.h"
#include "support/ProcessorBlocks.h"

namespace rezazu::test
{

juce::File testHome()
{
    return privateHome("bus-processor-home");
}

std::unique_ptr<DuzavuRevAudioProcessor> makeProcessor()
{
    // Called for its effect, not its result: the private home must exist before the constructor
    // runs.
    testHome();
    return std::make_unique<DuzavuRevAudioProcessor>();
}

void setParameter(DuzavuRevAudioProcessor& p, const juce::String& id, float value)
{
    setParameterIn(p.parameters, id, value);
}

float getParameter(DuzavuRevAudioProcessor& p, const juce::String& id)
{
    // The raw value is in the parameter's own units, not 0 to 1. An unknown ID gives a null
    // pointer here.
    return p.parameters.getRawParameterValue(id)->load();
}

void setNeutral(DuzavuRevAudioProcessor& p)
{
    for (const char* id : {"drive", "load", "iron", "glue", "alive", "sweet", "output"})
        setParameter(p, id, 0.0f);
}

juce::AudioBuffer<float> testSignal(double sampleRate, int numSamples)
{
    return sineMix(sampleRate, numSamples, 2, 0.02f);
}

juce::AudioBuffer<float> render(DuzavuRevAudioProcessor& p, const juce::AudioBuffer<float>& input,
                                std::initializer_list<int> blockSizes, bool bypassed)
{
    return renderInBlocks(p, input, blockSizes, bypassed);
}
} // namespace rezazu::test
