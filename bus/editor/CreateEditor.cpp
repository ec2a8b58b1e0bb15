// The processor's view: the BUS editor (the host owns and destroys it).
#include "PluginEditor.h"

juce::AudioProcessorEditor* DuzavuRevAudioProcessor::createEditor()
{
    return new DuzavuRevAudioProcessorEditor(*this);
}
