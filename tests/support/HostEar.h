#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace rezazu::test
{
/** What the host hears of a processor while it lives: value changes and
    change gestures (in total and per parameter index) and announcements of
    non-parameter state. Message thread. */
struct HostEar : juce::AudioProcessorListener
{
    explicit HostEar(juce::AudioProcessor& p)
        : processor(p)
    {
        processor.addListener(this);
    }
    ~HostEar() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        ++valueChanges;
        ++changesOf[index];
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++stateAnnouncements;
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++gestureBegins;
        ++beginsOf[index];
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++gestureEnds; }

    /** Gestures begun on the parameter with this ID. */
    int gesturesOn(const juce::String& id) const
    {
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p); ranged != nullptr && ranged->paramID == id)
                if (const auto found = beginsOf.find(p->getParameterIndex()); found != beginsOf.end())
                    return found->second;
        return 0;
    }

    juce::AudioProcessor& processor;
    int valueChanges = 0, stateAnnouncements = 0, gestureBegins = 0, gestureEnds = 0;
    std::map<int, int> changesOf, beginsOf;
};
} // namespace rezazu::test
