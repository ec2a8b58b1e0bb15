#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace rezazu::pictures
{
/** A processor that does nothing, with a stereo input and output, a name and
    the wrapper format it pretends to run in: what kit pages and tests need
    of a plug-in before the editors exist. */
class StandInProcessor : public juce::AudioProcessor
{
public:
    explicit StandInProcessor(juce::String nameToShow = "BUS - DezezaDodar",
                              WrapperType wrapper = wrapperType_Undefined)
        : juce::AudioProcessor(stereoAs(wrapper))
        , name(std::move(nameToShow))
    {
        setRateAndBufferSizeDetails(48000.0, 512);
    }

    const juce::String getName() const override { return name; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    static BusesProperties stereoAs(WrapperType wrapper)
    {
        setTypeOfNextNewPlugin(wrapper); // the wrappers do the same before they build a plug-in
        return BusesProperties()
            .withInput("Input", juce::AudioChannelSet::stereo())
            .withOutput("Output", juce::AudioChannelSet::stereo());
    }

    juce::String name;
};
} // namespace rezazu::pictures
