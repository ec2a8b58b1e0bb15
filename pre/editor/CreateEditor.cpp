// The processor's view: the PRE editor (the host owns and destroys it).
#include "PluginEditor.h"

juce::AudioProcessorEditor* RozuraZurAudioProcessor::createEditor()
{
    return new RozuraZurAudioProcessorEditor(*this);
}
