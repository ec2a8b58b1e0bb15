#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

// The shared JUCE library must serve a plain program: a second-order filter,
// prepared once, then processes without touching the heap.
TEST(JuceLink, PreparedSecondOrderFilterProcessesWithoutAllocating)
{
    juce::dsp::IIR::Filter<float> filter(juce::dsp::IIR::Coefficients<float>::makeLowPass(48000.0, 1000.0f));
    filter.prepare({ 48000.0, 256, 1 });
    juce::AudioBuffer<float> buffer(1, 256);
    buffer.clear();
    buffer.setSample(0, 0, 1.0f);
    juce::dsp::AudioBlock<float> block(buffer);

    rezazu::test::ScopedRealtimeCheck check;
    filter.process(juce::dsp::ProcessContextReplacing<float>(block));
    EXPECT_TRUE(check.counts().clean());
    EXPECT_GT(buffer.getSample(0, 0), 0.0f);
}
