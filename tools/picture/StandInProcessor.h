#pragma once

#include "tools/common/InertProcessor.h"

namespace rezazu::pictures
{
/** A processor that does nothing, with a stereo input and output, a name and
    the wrapper format it pretends to run in: what kit pages and tests need
    of a plug-in before the editors exist. */
class StandInProcessor : public rezazu::tools::InertProcessor
{
public:
    explicit StandInProcessor(juce::String nameToShow = "BUS - DezezaDodar",
                              WrapperType wrapper = wrapperType_Undefined)
        : InertProcessor(stereoAs(wrapper))
        , name(std::move(nameToShow))
    {
        setRateAndBufferSizeDetails(48000.0, 512);
    }

    const juce::String getName() const override { return name; }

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
