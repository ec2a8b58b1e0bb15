// The plug-in's entry point: the format wrappers call it to make the processor.
#include "bus/common/plugin/ProcessorCapture.h"
#include "pre/processor/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return rezazu::plugin::made(new RozuraZurAudioProcessor());
}
