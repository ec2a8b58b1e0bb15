// The plug-in's entry point: the format wrappers call it to make the processor.
#include "pre/processor/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RozuraZurAudioProcessor();
}
