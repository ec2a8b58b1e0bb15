// The plug-in's entry point: the format wrappers call it to make the processor.
#include "bus/processor/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DuzavuRevAudioProcessor();
}
