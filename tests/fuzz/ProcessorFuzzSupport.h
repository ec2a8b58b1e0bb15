#pragma once

#include "bus/processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace rezazu::fuzz
{
/** One BUS processor for the whole fuzz run, made in the test programs'
    private home and console folder (rezazu::test::makeProcessor), so that
    nothing touches the user's presets or consoles. Every 256 calls the
    connection's maintenance runs, as the processor's timer would run it, and
    the per-console telemetry files that the restored console ids leave behind
    are removed. */
DuzavuRevAudioProcessor& processor();

/** Saves the processor's state, restores that blob and saves again: both
    saves must hold the same elements and values (in any attribute order), or
    what is saved is not what is live. */
void checkSavedStateRestoresToItself(DuzavuRevAudioProcessor& p);
} // namespace rezazu::fuzz
