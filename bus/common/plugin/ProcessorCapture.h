#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace rezazu::plugin
{
/** The processor that the plug-in's createPluginFilter() made last on this
    thread. Each plug-in's createPluginFilter() hands its new processor
    through made(); the LV2 entry (Lv2Entry.cpp) clears the slot, lets the
    framework's wrapper create an instance, and takes the processor that
    wrapper made from here, since the wrapper keeps it to itself.

    Thread-local: an instance is created on one thread, and instances
    created at the same time on other threads never see each other's. */
inline thread_local juce::AudioProcessor* lastMadeProcessor = nullptr;

inline juce::AudioProcessor* made(juce::AudioProcessor* processor)
{
    lastMadeProcessor = processor;
    return processor;
}
} // namespace rezazu::plugin
