#include "ProcessorTestSupport.h"

#include "support/PrivateHome.h"

#include <cmath>
#include <vector>

namespace rezazu::test
{

juce::File testHome()
{
    return privateHome("bus-processor-home");
}

std::unique_ptr<DuzavuRevAudioProcessor> makeProcessor()
{
    testHome();
    return std::make_unique<DuzavuRevAudioProcessor>();
}

void setParameter(DuzavuRevAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    jassert(parameter != nullptr);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

float getParameter(DuzavuRevAudioProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue(id)->load();
}

void setNeutral(DuzavuRevAudioProcessor& p)
{
    for (const char* id : {"drive", "load", "iron", "glue", "alive", "sweet", "output"})
        setParameter(p, id, 0.0f);
}

juce::AudioBuffer<float> testSignal(double sampleRate, int numSamples)
{
    juce::AudioBuffer<float> out(2, numSamples);
    out.clear();
    const double top = std::min(12000.0, 0.2 * sampleRate);
    for (int k = 0; k < 16; ++k)
    {
        const double f = 40.0 * std::pow(top / 40.0, k / 15.0);
        const double w = juce::MathConstants<double>::twoPi * f / sampleRate;
        for (int ch = 0; ch < 2; ++ch)
        {
            const double phase = 0.7 * k + 1.3 * ch;
            auto* d = out.getWritePointer(ch);
            for (int i = 0; i < numSamples; ++i)
                d[i] += (float) (0.02 * std::sin(w * i + phase));
        }
    }
    return out;
}

juce::AudioBuffer<float> render(DuzavuRevAudioProcessor& p, const juce::AudioBuffer<float>& input,
                                std::initializer_list<int> blockSizes, bool bypassed)
{
    std::vector<int> sizes(blockSizes);
    juce::AudioBuffer<float> output(input);
    juce::MidiBuffer midi;
    size_t k = 0;
    for (int pos = 0; pos < output.getNumSamples();)
    {
        const int n = std::min(sizes[k++ % sizes.size()], output.getNumSamples() - pos);
        float* channels[2] = {output.getWritePointer(0, pos), output.getWritePointer(1, pos)};
        juce::AudioBuffer<float> view(channels, 2, n);
        if (bypassed)
            p.processBlockBypassed(view, midi);
        else
            p.processBlock(view, midi);
        pos += n;
    }
    return output;
}
} // namespace rezazu::test
